// Boards, sections and tickets against the real server binary.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { call, signIn, demo } from './server_harness.mjs'
import { startServer, connectPusher, jsonAuthorizer, subscription, waitFor } from './live_server.mjs'

let server
let owner
let worker
let secondCompanyId

const as = (who, method, path, body, extra = {}) =>
  call(server, method, path, { token: who.token, companyId: extra.companyId ?? who.companyId, body })

before(async () => {
  server = await startServer()
  owner = await signIn(server, demo.owner)
  worker = await signIn(server, demo.worker)
  const companies = await call(server, 'GET', 'companies', { token: owner.token })
  const list = Array.isArray(companies.body) ? companies.body : (companies.body?.results ?? companies.body?.data ?? [])
  secondCompanyId = list.find((c) => c.name === 'Second Workshop')?.id
  assert.ok(secondCompanyId)
})

after(async () => {
  await server?.stop()
})

async function newBoard(title, slug) {
  const r = await as(owner, 'POST', 'companies/boards/create', { title, slug, description: '', color: 'CECECE' })
  assert.equal(r.status, 201, JSON.stringify(r.body))
  const b = await as(owner, 'GET', `companies/boards/${r.body.id}/sections`)
  return b.body
}

const cardsOf = (board, i) => board.sections[i].cards.map((c) => c.title)
const reload = async (id) => (await as(owner, 'GET', `companies/boards/${id}/sections`)).body

test('board rules: validation codes, key suggestions and unique keys', async () => {
  const cases = [
    [{ title: '', slug: 'ABC', color: 'CECECE' }, 'title', 'title-is-required'],
    [{ title: 'x'.repeat(256), slug: 'ABC', color: 'CECECE' }, 'title', 'title-exceeds-maximum-length'],
    [{ title: 5, slug: 'ABC', color: 'CECECE' }, 'title', 'title-must-be-a-string'],
    [{ title: 'A', slug: 'AB', color: 'CECECE' }, 'slug', 'slug-must-be-3-letters'],
    [{ title: 'A', slug: 'ab1', color: 'CECECE' }, 'slug', 'slug-must-be-3-letters'],
    [{ title: 'A', slug: '', color: 'CECECE' }, 'slug', 'slug-is-required'],
    [{ title: 'A', slug: 'WAR', color: 'CECECE' }, 'slug', 'slug-already-taken'],
    [{ title: 'A', slug: 'ABC', color: 'CECEC' }, 'color', 'color-must-be-6-characters'],
    [{ title: 'A', slug: 'ABC', color: 'GGGGGG' }, 'color', 'color-must-be-a-valid-hex-code'],
    [{ title: 'A', slug: 'ABC', description: 'd'.repeat(256) }, 'description', 'description-exceeds-maximum-length'],
  ]
  for (const [body, field, code] of cases) {
    const r = await as(owner, 'POST', 'companies/boards/create', body)
    assert.equal(r.status, 422, JSON.stringify(body))
    assert.ok(r.body.errors[field]?.includes(code), `${field}: ${JSON.stringify(r.body.errors)}`)
  }
  // The demo board holds WAR: the suggestion for "Warsztat" is another free key.
  const s = await as(owner, 'GET', `companies/boards/slug-suggestion?title=${encodeURIComponent('Warsztat stolarski')}`)
  assert.match(s.body.slug, /^W[A-Z]{2}$/)
  assert.notEqual(s.body.slug, 'WAR')
  const own = await as(owner, 'GET', `companies/boards/slug-suggestion?title=${encodeURIComponent('Łazienki')}`)
  assert.equal(own.body.slug, 'LAZ')
  // Keys are per company: the second company may use WAR.
  const other = await as(
    owner,
    'POST',
    'companies/boards/create',
    { title: 'Warsztat', slug: 'WAR', color: 'CECECE' },
    { companyId: secondCompanyId },
  )
  assert.equal(other.status, 201)
  // A worker may not delete boards.
  const del = await as(worker, 'DELETE', `companies/boards/${other.body.id}`)
  assert.equal(del.status, 403)
})

test('ticket keys are never reused and resolve case-insensitively, also under an old board key', async () => {
  const b = await newBoard('Klucze', 'KLU')
  const section = b.sections[0].id
  const add = (title) => as(owner, 'POST', `companies/boards/sections/${section}/cards/add`, { title })
  const one = await add('Pierwszy')
  const two = await add('Drugi')
  assert.deepEqual([one.body.key, two.body.key], ['KLU-1', 'KLU-2'])
  await as(owner, 'DELETE', `companies/boards/cards/${two.body.id}/delete`)
  assert.equal((await add('Trzeci')).body.key, 'KLU-3')
  assert.equal((await add('  ')).status, 422)

  const found = await as(owner, 'GET', 'companies/boards/tickets/klu-1')
  assert.deepEqual(found.body, { board_id: b.id, key: 'KLU-1' })
  await as(owner, 'PUT', `companies/boards/${b.id}/update`, {
    title: 'Klucze',
    slug: 'KEY',
    color: 'CECECE',
    description: '',
  })
  const old = await as(owner, 'GET', 'companies/boards/tickets/KLU-1')
  assert.deepEqual(old.body, { board_id: b.id, key: 'KEY-1' })
  // The old key stays reserved for the links that carry it.
  const taken = await as(owner, 'POST', 'companies/boards/create', { title: 'Inna', slug: 'KLU', color: 'CECECE' })
  assert.ok(taken.body.errors.slug.includes('slug-already-taken'))
  for (const key of ['KEY-2', 'KEY', '-1', 'KEY-x', 'WAR-1%00']) {
    assert.equal((await as(owner, 'GET', `companies/boards/tickets/${encodeURIComponent(key)}`)).status, 404, key)
  }
  // Another company's ticket is not found.
  assert.equal(
    (await as(owner, 'GET', 'companies/boards/tickets/KEY-1', undefined, { companyId: secondCompanyId })).status,
    404,
  )
})

test('moves: the index counts without the moved card, 9999 is the end, and ranks stay ordered when gaps run out', async () => {
  const b = await newBoard('Ruchy', 'RUC')
  const [s0, s1] = [b.sections[0].id, b.sections[1].id]
  const ids = {}
  for (const t of ['A', 'B', 'C', 'D'])
    ids[t] = (await as(owner, 'POST', `companies/boards/sections/${s0}/cards/add`, { title: t })).body.id
  const move = (t, section, order) =>
    as(owner, 'PUT', `companies/boards/cards/${ids[t]}/move`, { section_id: section, order })

  assert.equal((await move('A', s0, 2)).status, 200)
  assert.deepEqual(cardsOf(await reload(b.id), 0), ['B', 'C', 'A', 'D'])
  await move('D', s0, 0)
  assert.deepEqual(cardsOf(await reload(b.id), 0), ['D', 'B', 'C', 'A'])
  await move('B', s1, 9999)
  await move('C', s1, 9999)
  let board = await reload(b.id)
  assert.deepEqual(
    [cardsOf(board, 0), cardsOf(board, 1)],
    [
      ['D', 'A'],
      ['B', 'C'],
    ],
  )
  // Thirty moves into the same slot exhaust the gap; the section is renumbered and
  // the order the client sees is still exactly the intended one.
  for (let i = 0; i < 30; i++) {
    await move(i % 2 ? 'D' : 'A', s1, 1)
  }
  board = await reload(b.id)
  const orders = board.sections[1].cards.map((c) => c.order)
  assert.deepEqual(
    [...orders].sort((x, y) => x - y),
    orders,
  )
  assert.equal(new Set(orders).size, orders.length)
  assert.deepEqual(cardsOf(board, 1), ['B', 'D', 'A', 'C'])

  const bad = [
    [{ order: 0 }, 'section_id'],
    [{ section_id: 999999, order: 0 }, 'section_id'],
    [{ section_id: s0, order: 'x' }, 'order'],
  ]
  for (const [body, field] of bad) {
    const r = await as(owner, 'PUT', `companies/boards/cards/${ids.A}/move`, body)
    assert.equal(r.status, 422, JSON.stringify(body))
    assert.ok(r.body.errors[field], JSON.stringify(r.body))
  }
  // A section of another board is refused as the target.
  const other = await newBoard('Obca', 'OBC')
  const r = await as(owner, 'PUT', `companies/boards/cards/${ids.A}/move`, {
    section_id: other.sections[0].id,
    order: 0,
  })
  assert.equal(r.status, 422)
})

test('simultaneous moves of the same cards leave every card exactly once, in one order for all', async () => {
  const b = await newBoard('Wyścig', 'WYS')
  const [s0, s1] = [b.sections[0].id, b.sections[1].id]
  const ids = []
  for (let i = 0; i < 6; i++)
    ids.push((await as(owner, 'POST', `companies/boards/sections/${s0}/cards/add`, { title: `K${i}` })).body.id)
  const moves = []
  for (let round = 0; round < 4; round++)
    for (const id of ids)
      moves.push(
        as(owner, 'PUT', `companies/boards/cards/${id}/move`, {
          section_id: round % 2 ? s0 : s1,
          order: (id + round) % 4,
        }),
      )
  const answers = await Promise.all(moves)
  assert.ok(answers.every((r) => r.status === 200))
  const board = await reload(b.id)
  const seen = board.sections.flatMap((s) => s.cards.map((c) => c.id)).sort()
  assert.deepEqual(seen, [...ids].sort())
  for (const s of board.sections) {
    const o = s.cards.map((c) => c.order)
    assert.equal(new Set(o).size, o.length)
    assert.deepEqual(
      [...o].sort((x, y) => x - y),
      o,
    )
  }
})

test('sections: a stale reorder is refused whole, deleting moves tickets to the end in their order', async () => {
  const b = await newBoard('Sekcje', 'SEK')
  const [s0, s1, s2] = b.sections.map((s) => s.id)
  const stale = await as(owner, 'PUT', `companies/boards/${b.id}/sections/reorder`, { section_ids: [s2, s1] })
  assert.equal(stale.status, 422)
  assert.ok(stale.body.errors.section_ids.includes('section-ids-mismatch'))
  const dup = await as(owner, 'PUT', `companies/boards/${b.id}/sections/reorder`, { section_ids: [s2, s1, s1] })
  assert.equal(dup.status, 422)
  assert.equal(
    (await as(owner, 'PUT', `companies/boards/${b.id}/sections/reorder`, { section_ids: [s2, s0, s1] })).status,
    200,
  )
  assert.deepEqual(
    (await reload(b.id)).sections.map((s) => s.id),
    [s2, s0, s1],
  )

  for (const t of ['X', 'Y']) await as(owner, 'POST', `companies/boards/sections/${s0}/cards/add`, { title: t })
  await as(owner, 'POST', `companies/boards/sections/${s1}/cards/add`, { title: 'Z' })
  const noTarget = await as(owner, 'DELETE', `companies/boards/${b.id}/sections/${s0}`, { card_action: 'move' })
  assert.equal(noTarget.status, 422)
  const sameTarget = await as(owner, 'DELETE', `companies/boards/${b.id}/sections/${s0}`, {
    card_action: 'move',
    target_section_id: s0,
  })
  assert.equal(sameTarget.status, 422)
  const ok = await as(owner, 'DELETE', `companies/boards/${b.id}/sections/${s0}`, {
    card_action: 'move',
    target_section_id: s1,
  })
  assert.equal(ok.status, 200)
  const board = await reload(b.id)
  assert.deepEqual(
    board.sections.find((s) => s.id === s1).cards.map((c) => c.title),
    ['Z', 'X', 'Y'],
  )
  const bad = await as(owner, 'POST', `companies/boards/${b.id}/sections`, { title: 'Kolor', color: '12345' })
  assert.ok(bad.body.errors.color.includes('color-must-be-6-characters'))
})

test('ticket details: partial updates with history, sanitised description, team of members only, nested ids checked', async () => {
  const b = await newBoard('Szczegóły', 'SZC')
  const card = (await as(owner, 'POST', `companies/boards/sections/${b.sections[0].id}/cards/add`, { title: 'Blat' }))
    .body
  const put = (body, who = owner) => as(who, 'PUT', `companies/boards/cards/${card.id}/update`, body)

  assert.equal(
    (await put({ priority: 'high', label: 'kuchnia', due_date: '2026-02-28', color: '#F56565' })).status,
    200,
  )
  assert.equal(
    (await put({ description: '<p>Otwór <img src=x onerror=alert(1)><script>alert(1)</script>pod zlew</p>' })).status,
    200,
  )
  let t = (await as(owner, 'GET', `companies/boards/cards/${card.id}`)).body
  assert.equal(t.priority, 'high')
  assert.equal(t.color, '#f56565')
  assert.equal(t.title, 'Blat')
  assert.doesNotMatch(t.description, /script|onerror/)
  assert.match(t.description, /pod zlew/)
  assert.equal((await put({ description: '<p></p><p><br></p>' })).status, 200)
  t = (await as(owner, 'GET', `companies/boards/cards/${card.id}`)).body
  assert.equal(t.description, null)
  assert.equal(t.has_description, false)

  const invalid = [
    [{ priority: 'asap' }, 'priority'],
    [{ due_date: '2026-02-30' }, 'due_date'],
    [{ color: 'red' }, 'color'],
    [{ label: 'l'.repeat(51) }, 'label'],
    [{ title: '' }, 'title'],
    [{ description: `<p>${'a'.repeat(10001)}</p>` }, 'description'],
  ]
  for (const [body, field] of invalid) {
    const r = await put(body)
    assert.equal(r.status, 422, JSON.stringify(body))
    assert.ok(r.body.errors[field], JSON.stringify(r.body))
  }
  const tooLong = await put({ description: `<p>${'a'.repeat(10001)}</p>` })
  assert.equal(tooLong.body.errors.description[0], 'card-description-exceeds-maximum-length')

  const logs = (await as(owner, 'GET', `companies/boards/cards/${card.id}/logs?page=1&limit=20`)).body
  const firstUpdate = logs.results.filter((l) => l.action === 'updated').at(-1)
  assert.deepEqual(firstUpdate.properties.new, {
    priority: 'high',
    label: 'kuchnia',
    due_date: '2026-02-28',
    color: '#f56565',
  })
  assert.deepEqual(firstUpdate.properties.old, { priority: null, label: null, due_date: null, color: null })

  const members = (await as(owner, 'GET', 'companies/boards/assignable-users')).body.results
  const ok = await as(owner, 'PUT', `companies/boards/cards/${card.id}/assignees`, {
    user_ids: members.map((m) => m.id),
  })
  assert.equal(ok.status, 200)
  const stranger = await as(owner, 'PUT', `companies/boards/cards/${card.id}/assignees`, { user_ids: [999999] })
  assert.equal(stranger.status, 422)
  const foreignCustomer = await as(owner, 'PUT', `companies/boards/cards/${card.id}/customers`, {
    customer_ids: [999999],
  })
  assert.equal(foreignCustomer.status, 422)

  // Checklist items belong to their card: another card's path does not reach them.
  const list = await as(owner, 'POST', `companies/boards/cards/${card.id}/checklists`, { title: 'Zakupy' })
  const item = await as(owner, 'POST', `companies/boards/cards/${card.id}/checklists/${list.body.id}/items`, {
    title: 'Kupić śruby',
  })
  const otherCard = (
    await as(owner, 'POST', `companies/boards/sections/${b.sections[0].id}/cards/add`, { title: 'Inny' })
  ).body
  const cross = await as(
    owner,
    'PUT',
    `companies/boards/cards/${otherCard.id}/checklists/${list.body.id}/items/${item.body.id}`,
    { is_completed: true },
  )
  assert.equal(cross.status, 404)
  const rename = await as(
    owner,
    'PUT',
    `companies/boards/cards/${card.id}/checklists/${list.body.id}/items/${item.body.id}`,
    { is_completed: true, title: 'Kupić śruby M8' },
  )
  assert.equal(rename.status, 200)
  t = (await as(owner, 'GET', `companies/boards/cards/${card.id}`)).body
  assert.deepEqual(t.checklists[0].items, [{ id: item.body.id, title: 'Kupić śruby M8', is_completed: true }])
  // Another company sees no such card.
  assert.equal(
    (await as(owner, 'GET', `companies/boards/cards/${card.id}`, undefined, { companyId: secondCompanyId })).status,
    404,
  )
})

test('comments: only their author edits or deletes them', async () => {
  const boards = (await as(owner, 'GET', 'companies/boards')).body
  const war = boards.all.find((b) => b.slug === 'WAR')
  const board = await reload(war.id)
  const card = board.sections[0].cards[0]
  const mine = await as(worker, 'POST', `companies/boards/cards/${card.id}/comments`, { body: 'Zrobione <b>jutro</b>' })
  assert.equal(mine.status, 201)
  assert.equal(
    (await as(owner, 'PUT', `companies/boards/cards/${card.id}/comments/${mine.body.id}`, { body: 'nie moje' })).status,
    403,
  )
  assert.equal(
    (
      await as(worker, 'PUT', `companies/boards/cards/${card.id}/comments/${mine.body.id}`, {
        body: 'Zrobione pojutrze',
      })
    ).status,
    200,
  )
  const t = (await as(owner, 'GET', `companies/boards/cards/${card.id}`)).body
  // Comments are plain text: kept as typed, the client renders them as text.
  assert.equal(t.comments[0].body, 'Zrobione pojutrze')
  assert.equal(
    (await as(worker, 'POST', `companies/boards/cards/${card.id}/comments`, { body: 'x'.repeat(5001) })).status,
    422,
  )
  assert.equal((await as(worker, 'POST', `companies/boards/cards/${card.id}/comments`, { body: '   ' })).status, 422)
  // The worker's role has no delete right; the owner is not the author.
  assert.equal((await as(worker, 'DELETE', `companies/boards/cards/${card.id}/comments/${mine.body.id}`)).status, 403)
  assert.equal((await as(owner, 'DELETE', `companies/boards/cards/${card.id}/comments/${mine.body.id}`)).status, 403)
})

test('the demo board list answers groups and counts', async () => {
  const r = await as(owner, 'GET', 'companies/boards')
  assert.equal(r.status, 200)
  const war = r.body.all.find((b) => b.slug === 'WAR')
  assert.ok(war.cards_count >= 10)
  assert.ok(war.flagged_cards_count >= 1)
  assert.ok(r.body.favorites.some((b) => b.slug === 'WAR'))
  assert.ok(r.body.summary.people >= 2)
})

test('live: a move reaches the board channel after it is stored; other members without the right are refused', async () => {
  const b = await newBoard('Na żywo', 'ZYW')
  const card = (await as(owner, 'POST', `companies/boards/sections/${b.sections[0].id}/cards/add`, { title: 'Live' }))
    .body
  const pusher = connectPusher(
    server,
    jsonAuthorizer(server, () => owner.token),
  )
  try {
    const channel = pusher.subscribe(`private-board.${b.id}`)
    const subscribed = subscription(channel)
    assert.deepEqual(await subscribed, { ok: true })
    const event = waitFor(channel, '.card.updated')
    await as(owner, 'PUT', `companies/boards/cards/${card.id}/move`, { section_id: b.sections[1].id, order: 0 })
    const e = await event
    assert.equal(e.action, 'moved')
    assert.equal(e.card_id, card.id)
    assert.equal(e.card.board_section_id, b.sections[1].id)
    // A refused update publishes nothing: the next event is the later, valid one.
    const next = waitFor(channel, '.card.updated')
    await as(owner, 'PUT', `companies/boards/cards/${card.id}/update`, { priority: 'nope' })
    await as(owner, 'PUT', `companies/boards/cards/${card.id}/update`, { title: 'Live 2' })
    assert.equal((await next).card.title, 'Live 2')
  } finally {
    pusher.disconnect()
  }
  // A board of the second company, where the worker is no member.
  const foreign = await as(
    owner,
    'POST',
    'companies/boards/create',
    { title: 'Obcy', slug: 'OBX', color: 'CECECE' },
    { companyId: secondCompanyId },
  )
  const other = connectPusher(
    server,
    jsonAuthorizer(server, () => worker.token),
  )
  try {
    const result = await subscription(other.subscribe(`private-board.${foreign.body.id}`))
    assert.equal(result.ok, false)
  } finally {
    other.disconnect()
  }
})

test('files: pictures and attachments on a ticket and its comments, type-checked, gone with the ticket', async () => {
  const b = await newBoard('Pliki', 'PLI')
  const card = (
    await as(owner, 'POST', `companies/boards/sections/${b.sections[0].id}/cards/add`, { title: 'Zdjęcia' })
  ).body
  const png = Buffer.from(
    '89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d4944415478da63f8ffff3f0005fe02fea7d6a4a50000000049454e44ae426082',
    'hex',
  )
  const upload = async (
    collection,
    name,
    bytes,
    path = `companies/boards/cards/${card.id}/media`,
    field = 'files[]',
    extra = {},
  ) => {
    const form = new FormData()
    form.append('collection', collection)
    for (const [k, v] of Object.entries(extra)) form.append(k, v)
    form.append(field, new Blob([bytes]), name)
    const res = await fetch(`${server.url}/api/${path}`, {
      method: 'POST',
      headers: {
        Authorization: `Bearer ${owner.token}`,
        'X-Company-Id': String(owner.companyId),
        Accept: 'application/json',
      },
      body: form,
    })
    return { status: res.status, body: await res.json().catch(() => null) }
  }
  assert.equal((await upload('images', 'szkic.png', png)).status, 201)
  assert.equal((await upload('attachments', 'wymiary.txt', Buffer.from('120 x 80'))).status, 201)
  const refused = await upload('images', 'notatka.txt', Buffer.from('x'))
  assert.equal(refused.status, 422)
  assert.ok(refused.body.errors.files.includes('file-type-not-allowed'))
  const fake = await upload('images', 'fake.png', Buffer.from('<svg onload=alert(1)>'))
  assert.ok(fake.body.errors.files.includes('file-content-mismatch'))
  const comment = await upload('', 'foto.png', png, `companies/boards/cards/${card.id}/comments`, 'files[]', {
    body: 'Zdjęcie z budowy',
  })
  assert.equal(comment.status, 201)

  const t = (await as(owner, 'GET', `companies/boards/cards/${card.id}`)).body
  assert.deepEqual([t.images.length, t.attachments.length, t.images_count, t.attachments_count], [1, 1, 2, 1])
  assert.equal(t.comments[0].media[0].collection, 'images')
  const file = await fetch(`${server.url}/api/${t.images[0].url}`, {
    headers: { Authorization: `Bearer ${owner.token}`, 'X-Company-Id': String(owner.companyId) },
  })
  assert.equal(file.status, 200)
  assert.deepEqual(Buffer.from(await file.arrayBuffer()), png)
  // Another company does not reach the file.
  const foreign = await fetch(`${server.url}/api/${t.images[0].url}`, {
    headers: { Authorization: `Bearer ${owner.token}`, 'X-Company-Id': String(secondCompanyId) },
  })
  assert.equal(foreign.status, 404)

  const uploads = path.join(server.dir, 'uploads', 'boards')
  assert.equal(fs.readdirSync(uploads).length >= 3, true)
  const before = fs.readdirSync(uploads).length
  assert.equal((await as(owner, 'DELETE', `companies/boards/cards/${card.id}/delete`)).status, 200)
  assert.equal(fs.readdirSync(uploads).length, before - 3)
})
