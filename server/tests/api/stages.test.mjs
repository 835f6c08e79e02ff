// Stage catalogue and stage groups against the real server.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { api, signIn, startServer } from './live_server.mjs'

let server
let owner
let worker

const as = (who, method, path, body) => api(server, method, path, { token: who.token, companyId: who.companyId, body })
const base = 'companies/orders'

before(async () => {
  server = await startServer()
  owner = await signIn(server, 'owner@demo.kelvane.test')
  worker = await signIn(server, 'worker@demo.kelvane.test')
})

after(async () => {
  await server?.stop()
})

async function catalogue() {
  return (await as(owner, 'GET', `${base}/stage-definitions?include_archived=1`)).body.results
}

test('catalogue: demo entries with usage, archived ones only on request', async () => {
  const all = await catalogue()
  const active = (await as(owner, 'GET', `${base}/stage-definitions`)).body.results
  assert.ok(all.some((d) => d.is_archived))
  assert.ok(active.every((d) => !d.is_archived))
  const measure = all.find((d) => d.name === 'Pomiar')
  assert.equal(measure.kind, 'measurement')
  assert.deepEqual(measure.settings, { require_all_items: true, require_photo: false, allow_extra_entries: true })
  assert.equal(measure.stages_count, 3)
  assert.deepEqual(measure.presets.map((p) => p.name).sort(), ['Kamieniarstwo', 'Stolarka', 'Szklarstwo'])
  const search = (await as(owner, 'GET', `${base}/stage-definitions?include_archived=1&search=monta`)).body.results
  assert.deepEqual(
    search.map((d) => d.name),
    ['Montaż'],
  )
})

test('catalogue rules: names, colours, flags, kinds and settings', async () => {
  const post = (body) => as(owner, 'POST', `${base}/stage-definitions`, body)
  const cases = [
    [{ name: '' }, { name: ['stage-definition-name-is-required'] }],
    [{ name: 'x'.repeat(256) }, { name: ['stage-definition-name-exceeds-maximum-length'] }],
    [{ name: 'pomiar' }, { name: ['stage-definition-name-already-exists'] }],
    [{ name: 'Lakier', color: 'red;background:url(x)' }, { definition: ['stage-definition-color-is-invalid'] }],
    [{ name: 'Lakier', is_final: true, is_cancelled: true }, { definition: ['stage-definition-flags-conflict'] }],
    [
      { name: 'Lakier', description: 'x'.repeat(501) },
      { definition: ['stage-definition-description-exceeds-maximum-length'] },
    ],
  ]
  for (const [body, errors] of cases) {
    const res = await post(body)
    assert.equal(res.status, 422, JSON.stringify(body).slice(0, 60))
    assert.deepEqual(res.body.errors, errors)
  }
  const made = await post({
    name: 'Lakierowanie',
    kind: 'production',
    settings: { require_measurement: true, stray: 1 },
    color: '',
  })
  assert.equal(made.status, 201)
  assert.equal(made.body.color, '#6B7280')
  assert.deepEqual(made.body.settings, { require_measurement: true })
  const odd = await post({ name: 'Pakowanie', kind: 'teleport' })
  assert.equal(odd.body.kind, 'generic')
  assert.deepEqual(odd.body.settings, { show_measurement: false })
})

test('archive, restore and delete follow usage', async () => {
  const all = await catalogue()
  const used = all.find((d) => d.name === 'Montaż')
  let res = await as(owner, 'DELETE', `${base}/stage-definitions/${used.id}`)
  assert.deepEqual(res.body.errors, { definition: ['stage-definition-in-use'] })
  res = await as(owner, 'POST', `${base}/stage-definitions/${used.id}/archive`)
  assert.equal(res.body.is_archived, true)
  res = await as(owner, 'POST', `${base}/stage-definitions/${used.id}/archive`)
  assert.deepEqual(res.body.errors, { definition: ['stage-definition-already-archived'] })
  res = await as(owner, 'POST', `${base}/stage-definitions/${used.id}/restore`)
  assert.equal(res.body.is_archived, false)
  res = await as(owner, 'POST', `${base}/stage-definitions/${used.id}/restore`)
  assert.deepEqual(res.body.errors, { definition: ['stage-definition-not-archived'] })
  const unused = (await as(owner, 'POST', `${base}/stage-definitions`, { name: 'Do usunięcia' })).body
  assert.equal((await as(owner, 'DELETE', `${base}/stage-definitions/${unused.id}`)).status, 204)
})

test('catalogue reorder takes every id once', async () => {
  const ids = (await catalogue()).map((d) => d.id)
  const reversed = [...ids].reverse()
  let res = await as(owner, 'POST', `${base}/stage-definitions/reorder`, { definition_ids: reversed })
  assert.equal(res.status, 200)
  assert.deepEqual(
    (await catalogue()).map((d) => d.id),
    reversed,
  )
  res = await as(owner, 'POST', `${base}/stage-definitions/reorder`, { definition_ids: reversed.slice(1) })
  assert.deepEqual(res.body.errors, { definition_ids: ['stage-order-is-incomplete'] })
  res = await as(owner, 'POST', `${base}/stage-definitions/reorder`, { definition_ids: [...reversed, reversed[0]] })
  assert.deepEqual(res.body.errors, { definition_ids: ['stage-order-has-duplicates'] })
})

test('groups: one default, stages created by name, duplicate, delete with a move target', async () => {
  let res = await as(owner, 'POST', `${base}/stage-presets`, {
    name: 'Ślusarstwo',
    color: '#334155',
    stage_definition_ids: [(await catalogue()).find((d) => d.name === 'Pomiar').id],
    new_stages: ['Spawanie', 'Malowanie'],
  })
  assert.equal(res.status, 201)
  const metal = res.body
  assert.deepEqual(
    metal.stages.map((s) => s.name),
    ['Pomiar', 'Spawanie', 'Malowanie'],
  )
  assert.equal(metal.stages[0].is_default, true)
  assert.equal(metal.is_default, false)

  res = await as(owner, 'POST', `${base}/stage-presets`, { name: 'Zły', new_stages: ['Spawanie', 'spawanie'] })
  assert.deepEqual(res.body.errors, { stages: ['duplicate-stage-in-preset'] })
  res = await as(owner, 'POST', `${base}/stage-presets`, { name: '' })
  assert.deepEqual(res.body.errors, { name: ['preset-name-is-required'] })

  // Making it default clears the old default; unsetting the only default is refused.
  const presets = (await as(owner, 'GET', `${base}/stage-presets`)).body.results
  const stone = presets.find((p) => p.name === 'Kamieniarstwo')
  res = await as(owner, 'PUT', `${base}/stage-presets/${metal.id}`, {
    name: 'Ślusarstwo',
    is_default: true,
    auto_advance: false,
  })
  assert.equal(res.body.is_default, true)
  assert.equal(res.body.auto_advance, false)
  assert.equal((await as(owner, 'GET', `${base}/stage-presets/${stone.id}`)).body.is_default, false)
  res = await as(owner, 'PUT', `${base}/stage-presets/${metal.id}`, { name: 'Ślusarstwo', is_default: false })
  assert.deepEqual(res.body.errors, { is_default: ['default-preset-must-exist'] })
  res = await as(owner, 'DELETE', `${base}/stage-presets/${metal.id}`)
  assert.deepEqual(res.body.errors, { preset: ['default-preset-cannot-be-deleted'] })

  res = await as(owner, 'POST', `${base}/stage-presets/${stone.id}/duplicate`, { name: 'Kamieniarstwo — copy' })
  assert.equal(res.status, 201)
  assert.deepEqual(
    res.body.stages.map((s) => s.definition_id),
    stone.stages.map((s) => s.definition_id),
  )

  // Deleting a group with orders needs a target; orders keep their catalogue stage there.
  res = await as(owner, 'DELETE', `${base}/stage-presets/${stone.id}`)
  assert.deepEqual(res.body.errors, { preset: ['preset-has-orders-assigned'] })
  res = await as(owner, 'DELETE', `${base}/stage-presets/${stone.id}?move_to_preset_id=${stone.id}`)
  assert.deepEqual(res.body.errors, { move_to_preset_id: ['target-preset-equals-source'] })
  res = await as(owner, 'DELETE', `${base}/stage-presets/${stone.id}?move_to_preset_id=999999`)
  assert.deepEqual(res.body.errors, { move_to_preset_id: ['target-preset-not-found'] })
  const before = server.sql(`SELECT COUNT(*) FROM orders WHERE stage_preset_id = ${stone.id}`)
  res = await as(owner, 'DELETE', `${base}/stage-presets/${stone.id}?move_to_preset_id=${metal.id}`)
  assert.equal(res.status, 204)
  assert.equal(server.sql(`SELECT COUNT(*) FROM orders WHERE stage_preset_id = ${metal.id}`), before)
  const measuringStage = metal.stages[0].id
  assert.equal(
    server.sql(
      `SELECT COUNT(*) FROM orders o WHERE o.stage_preset_id = ${metal.id} AND o.current_stage_id NOT IN (SELECT id FROM preset_stages WHERE preset_id = ${metal.id})`,
    ),
    '0',
  )
  assert.ok(Number(server.sql(`SELECT COUNT(*) FROM orders WHERE current_stage_id = ${measuringStage}`)) > 0)
})

test('group stages: add, label, start, reorder, delete with moves', async () => {
  const preset = (await as(owner, 'GET', `${base}/stage-presets`)).body.results.find((p) => p.name === 'Szklarstwo')
  const path = `${base}/stage-presets/${preset.id}/stages`
  let res = await as(owner, 'POST', path, {
    name: 'Kontrola jakości',
    color: '#22C55E',
    kind: 'generic',
    label: 'QC',
    is_default: false,
  })
  assert.equal(res.status, 201)
  assert.equal(res.body.name, 'QC')
  assert.equal(res.body.canonical_name, 'Kontrola jakości')
  res = await as(owner, 'POST', path, { definition_id: res.body.definition_id })
  assert.deepEqual(res.body.errors, { stage: ['stage-already-in-preset'] })
  res = await as(owner, 'POST', path, { label: 'x' })
  assert.deepEqual(res.body.errors, { stage: ['stage-name-is-required'] })

  let stages = (await as(owner, 'GET', path)).body.results
  const ids = stages.map((s) => s.id)
  const [first, second] = ids
  res = await as(owner, 'POST', `${path}/reorder`, { stage_ids: [second, first, ...ids.slice(2)] })
  assert.equal(res.status, 200)
  assert.deepEqual(res.body.results.map((s) => s.id).slice(0, 2), [second, first])
  for (const [body, code] of [
    [{ stage_ids: ids.slice(1) }, 'stage-order-is-incomplete'],
    [{ stage_ids: [...ids, 999999] }, 'stage-order-is-too-long'],
    [{ stage_ids: [ids[0], ...ids.slice(0, -1)] }, 'stage-order-has-duplicates'],
    [{ stage_ids: [999999, ...ids.slice(1)] }, 'stage-order-has-foreign-stage'],
  ]) {
    res = await as(owner, 'POST', `${path}/reorder`, body)
    assert.deepEqual(res.body.errors, { stage_ids: [code] })
  }
  res = await as(owner, 'PUT', `${path}/${second}`, { label: 'Hartowanie szkła', is_default: true })
  assert.equal(res.body.is_default, true)
  assert.equal(res.body.name, 'Hartowanie szkła')

  // A stage with orders moves them, keeps history names; the last stage stays.
  const busy = (await as(owner, 'GET', path)).body.results.find(
    (s) => s.orders_count > 0 && !s.is_final && !s.is_cancelled,
  )
  const target = ids.find((id) => id !== busy.id)
  res = await as(owner, 'DELETE', `${path}/${busy.id}`)
  assert.deepEqual(res.body.errors, { stage: ['stage-has-orders-assigned'] })
  res = await as(owner, 'DELETE', `${path}/${busy.id}?move_to_stage_id=${busy.id}`)
  assert.deepEqual(res.body.errors, { move_to_stage_id: ['target-stage-equals-source'] })
  const moved = server.sql(`SELECT COUNT(*) FROM orders WHERE current_stage_id = ${busy.id}`)
  res = await as(owner, 'DELETE', `${path}/${busy.id}?move_to_stage_id=${target}`)
  assert.equal(res.status, 204)
  assert.ok(Number(server.sql(`SELECT COUNT(*) FROM orders WHERE current_stage_id = ${target}`)) >= Number(moved))
  // History keeps the removed stage's name.
  assert.ok(
    Number(
      server.sql('SELECT COUNT(*) FROM order_stage_history WHERE to_stage_id IS NULL AND to_stage_name IS NOT NULL'),
    ) > 0,
  )

  const lonely = (await as(owner, 'POST', `${base}/stage-presets`, { name: 'Jednoetapowa', new_stages: ['Odbiór'] }))
    .body
  res = await as(owner, 'DELETE', `${base}/stage-presets/${lonely.id}/stages/${lonely.stages[0].id}`)
  assert.deepEqual(res.body.errors, { stage: ['last-stage-cannot-be-deleted'] })
})

test('merge moves group stages and orders onto the target', async () => {
  const all = await catalogue()
  const target = all.find((d) => d.name === 'Cięcie')
  const source = (await as(owner, 'POST', `${base}/stage-definitions`, { name: 'Cięcie piłą' })).body
  const preset = (
    await as(owner, 'POST', `${base}/stage-presets`, { name: 'Do scalenia', stage_definition_ids: [source.id] })
  ).body
  let res = await as(owner, 'POST', `${base}/stage-definitions/merge`, { source_ids: [source.id] })
  assert.deepEqual(res.body.errors, { target_id: ['merge-target-is-required'] })
  res = await as(owner, 'POST', `${base}/stage-definitions/merge`, { target_id: source.id, source_ids: [source.id] })
  assert.deepEqual(res.body.errors, { source_ids: ['merge-source-equals-target'] })
  res = await as(owner, 'POST', `${base}/stage-definitions/merge`, {
    target_id: target.id,
    source_ids: [source.id],
    keep_labels: true,
  })
  assert.equal(res.status, 200)
  const after = (await as(owner, 'GET', `${base}/stage-presets/${preset.id}`)).body
  assert.equal(after.stages[0].definition_id, target.id)
  assert.equal(after.stages[0].label, 'Cięcie piłą')
  assert.ok(!(await catalogue()).some((d) => d.id === source.id))
})

test('permissions: the worker reads flows but changes nothing', async () => {
  assert.equal((await as(worker, 'GET', `${base}/stage-presets`)).status, 200)
  for (const [method, path] of [
    ['POST', `${base}/stage-definitions`],
    ['POST', `${base}/stage-presets`],
    ['PUT', `${base}/stage-presets/1`],
    ['DELETE', `${base}/stage-presets/1`],
    ['POST', `${base}/stage-definitions/reorder`],
  ])
    assert.equal((await as(worker, method, path, {})).status, 403, `${method} ${path}`)
})
