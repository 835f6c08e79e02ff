// Production board and order tracking against the real server: board contents, the move
// rules (permissions, blockers, force, positions), the tracking state machine, durations
// on the server clock across pauses and midnight, and two people moving one card at once.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { api, connectPusher, jsonAuthorizer, signIn, startServer, subscription, waitFor } from './live_server.mjs'

let server
let owner
let manager
let worker
let board // the default group's board
const clients = []

const as = (who, method, path, body) => api(server, method, path, { token: who.token, companyId: who.companyId, body })
const ok = (res, status = 200) => {
  assert.equal(res.status, status, JSON.stringify(res.body))
  return res.body
}
const setClock = (iso) => as(owner, 'POST', 'test-hooks/production/clock', { now: iso ? Date.parse(iso) / 1000 : null })

async function newOrder(title = 'Parapety z konglomeratu') {
  const order = ok(await as(owner, 'POST', 'companies/orders', { title }), 201)
  const production = ok(await as(owner, 'GET', `companies/orders/${order.id}/production`))
  return { order, production, current: production.stages.find((s) => s.is_current) }
}

const columnOf = (b, orderId) => b.columns.find((c) => c.cards.some((card) => card.id === orderId))
const loadBoard = async (who = owner) =>
  ok(await as(who, 'GET', `companies/orders/production-board/${board.preset.id}`))
const move = (who, body, preset = board.preset.id) =>
  as(who, 'PUT', `companies/orders/production-board/${preset}/move`, body)

before(async () => {
  // Warsaw time, so that "midnight" below is the workshop's midnight.
  server = await startServer({ extraEnv: { TZ: 'Europe/Warsaw' } })
  owner = await signIn(server, 'owner@demo.kelvane.test')
  manager = await signIn(server, 'manager@demo.kelvane.test')
  worker = await signIn(server, 'worker@demo.kelvane.test')
  const boards = ok(await as(owner, 'GET', 'companies/orders/production-boards')).results
  board = ok(await as(owner, 'GET', `companies/orders/production-board/${boards.find((b) => b.is_default).id}`))
})

after(async () => {
  for (const p of clients) p.disconnect()
  await setClock(null)
  await server?.stop()
})

test('demo board: the groups with their orders, and weeks of work by several people', async () => {
  const boards = ok(await as(owner, 'GET', 'companies/orders/production-boards')).results
  assert.equal(boards.length, 3)
  assert.ok(boards.every((b) => b.orders_on_board > 0 && b.stages_count > 0 && /^[a-z-]+$/.test(b.slug)))
  assert.equal(board.can_move_all, true)
  assert.ok(board.columns.length >= 5 && board.columns.every((c) => c.stage.id && c.stage.name))
  const cards = board.columns.flatMap((c) => c.cards)
  assert.equal(board.summary.orders, cards.length)
  assert.ok(cards.every((c) => board.columns.find((col) => col.stage.id === c.current_stage_id).cards.includes(c)))
  assert.ok(
    cards.some((c) => c.current_task?.is_running),
    'some stage is being worked on now',
  )
  // History: closed stretches by at least four people spread over more than two weeks.
  const [people, days] = server
    .sql('SELECT count(DISTINCT user_id), (max(started_at) - min(started_at)) / 86400 FROM stage_work_sessions')
    .split('|')
    .map(Number)
  assert.ok(people >= 4 && days >= 14, `${people} people over ${days} days`)

  // A worker sees the board but may move only the cards of work given to him.
  const seen = await loadBoard(worker)
  assert.equal(seen.can_move_all, false)
  const theirs = seen.columns.flatMap((c) => c.cards)
  assert.ok(theirs.some((c) => c.can_move) && theirs.some((c) => !c.can_move))
  // Another company's group is not found.
  const other = await api(server, 'GET', `companies/orders/production-board/${board.preset.id}`, {
    token: owner.token,
    companyId: owner.companyId + 1,
  })
  assert.ok([403, 404].includes(other.status))
})

test('move rules: permissions, blockers, force, wrong stages and positions', async () => {
  const { order, current } = await newOrder()
  const stages = board.columns.map((c) => c.stage)
  const at = stages.findIndex((s) => s.id === current.stage_id)
  const next = stages[at + 1]
  ok(
    await as(owner, 'POST', `companies/orders/${order.id}/production/stages/${current.id}/todos`, { label: 'Docinka' }),
    201,
  )

  // Not the worker's order: refused before anything else.
  const refused = await move(worker, { order_id: order.id, stage_id: next.id, position: 0 })
  assert.equal(refused.status, 403)
  assert.equal(refused.body.message, 'production-board-move-forbidden')

  // Forward past an open checklist: blockers; the worker of the stage cannot force them.
  ok(
    await as(owner, 'POST', `companies/orders/${order.id}/production/stages/${current.id}/assignees`, {
      user_id: worker.user.id,
    }),
    201,
  )
  for (const [who, force] of [
    [owner, false],
    [worker, false],
    [worker, true],
  ]) {
    const res = await move(who, { order_id: order.id, stage_id: next.id, position: 0, force })
    assert.equal(res.status, 422, JSON.stringify(res.body))
    assert.deepEqual(res.body.blockers, [{ code: 'todos-incomplete', meta: { names: ['Docinka'] } }])
  }
  assert.equal(columnOf(await loadBoard(), order.id).stage.id, current.stage_id)

  // A manager forces it: the card is first in the next column and the log says so.
  const forced = ok(await move(owner, { order_id: order.id, stage_id: next.id, position: 0, force: true }))
  assert.equal(forced.card.current_stage_id, next.id)
  assert.equal(columnOf(await loadBoard(), order.id).cards[0].id, order.id)
  const events = ok(await as(owner, 'GET', `companies/orders/${order.id}/production/events`)).results
  assert.equal(events[0].action, 'stage.forced')

  // Back needs no checks; the end of the column is position 9999.
  ok(await move(owner, { order_id: order.id, stage_id: current.stage_id, position: 9999 }))
  const back = columnOf(await loadBoard(), order.id)
  assert.equal(back.cards.at(-1).id, order.id)

  // Finishing the stage on the way: with the checklist done it needs no force.
  const todo = (await as(owner, 'GET', `companies/orders/${order.id}/production`)).body.stages.find((s) => s.is_current)
    .todos[0]
  ok(
    await as(owner, 'PATCH', `companies/orders/${order.id}/production/stages/${current.id}/todos/${todo.id}`, {
      is_done: true,
    }),
  )
  ok(await move(owner, { order_id: order.id, stage_id: next.id, position: 0, complete_current: true }))
  const after = ok(await as(owner, 'GET', `companies/orders/${order.id}/production`))
  assert.equal(after.stages.find((s) => s.id === current.id).status, 'done')
  assert.equal(after.stages.find((s) => s.is_current).stage_id, next.id)

  // Wrong input is told apart from a refusal.
  const otherBoard = (await as(owner, 'GET', 'companies/orders/production-boards')).body.results.find(
    (b) => !b.is_default,
  )
  const foreignStage = ok(await as(owner, 'GET', `companies/orders/production-board/${otherBoard.id}`)).columns[0].stage
    .id
  for (const [body, preset, status, field] of [
    [{ order_id: order.id, stage_id: foreignStage }, board.preset.id, 422, 'stage_id'],
    [{ order_id: order.id, stage_id: foreignStage }, otherBoard.id, 422, 'order_id'],
    [{ stage_id: next.id }, board.preset.id, 422, 'order_id'],
    [{ order_id: order.id, stage_id: next.id, position: -1 }, board.preset.id, 422, 'position'],
    [{ order_id: 99999999, stage_id: next.id }, board.preset.id, 404, null],
    [{ order_id: order.id, stage_id: next.id }, 99999999, 404, null],
  ]) {
    const res = await move(owner, body, preset)
    assert.equal(res.status, status, `${JSON.stringify(body)} → ${JSON.stringify(res.body)}`)
    if (field) assert.ok(res.body.errors?.[field], JSON.stringify(res.body))
  }
})

test('tracking: each action from each state', async () => {
  // Brings a fresh stage into a state, then tries one action on it.
  const reach = {
    pending: [],
    in_progress: ['start'],
    paused: ['start', 'pause'],
    done: ['finish'],
    rework: ['start', 'rework'],
  }
  const expected = {
    pending: { start: 'in_progress', pause: null, resume: null, finish: 'done' },
    in_progress: { start: null, pause: 'paused', resume: null, finish: 'done' },
    paused: { start: null, pause: null, resume: 'in_progress', finish: 'done' },
    done: { start: null, pause: null, resume: null, finish: null },
    rework: { start: 'in_progress', pause: null, resume: null, finish: 'done' },
  }
  for (const [state, steps] of Object.entries(reach)) {
    for (const [action, result] of Object.entries(expected[state])) {
      const { order, current } = await newOrder(`Stan ${state} / ${action}`)
      const stagePath = `companies/orders/${order.id}/production/stages/${current.id}`
      for (const step of steps) {
        if (step === 'rework')
          ok(
            await as(owner, 'POST', `${stagePath}/quality-checks`, {
              result: 'failed',
              requires_rework: true,
              checklist: [],
            }),
            201,
          )
        else ok(await as(owner, 'PATCH', stagePath, { action: step }))
      }
      const res = await as(owner, 'PATCH', stagePath, { action })
      const label = `${state} + ${action}`
      if (result === null) {
        assert.equal(res.status, 409, label)
        assert.equal(res.body.message, 'stage-transition-not-allowed', label)
      } else {
        assert.equal(res.status, 200, `${label}: ${JSON.stringify(res.body)}`)
        assert.equal(res.body.stages.find((s) => s.id === current.id).status, result, label)
      }
    }
  }
  // The spelled-out finish and bad input.
  const { order, current } = await newOrder()
  const path = `companies/orders/${order.id}/production/stages/${current.id}`
  assert.equal((await as(owner, 'PATCH', path, { action: 'explode' })).status, 422)
  assert.equal((await as(worker, 'PATCH', path, { action: 'start' })).status, 403)
  const done = ok(await as(owner, 'PATCH', path, { status: 'done' }))
  assert.equal(done.stages.find((s) => s.id === current.id).status, 'done')
})

test('durations: the server clock counts work across a pause and past midnight', async () => {
  const { order, current } = await newOrder('Schody dębowe')
  const path = `companies/orders/${order.id}/production/stages/${current.id}`
  try {
    await setClock('2026-03-10T22:30:00Z') // 23:30 in Warsaw
    // A time sent by the client is not taken.
    ok(await as(owner, 'PATCH', path, { action: 'start', started_at: '2020-01-01T00:00:00Z' }))
    await setClock('2026-03-10T22:50:00Z')
    ok(await as(manager, 'PATCH', path, { action: 'pause' }))
    await setClock('2026-03-10T23:10:00Z') // 00:10 the next day
    ok(await as(manager, 'PATCH', path, { action: 'resume' }))
    await setClock('2026-03-10T23:25:00Z')
    // While it runs, the open stretch counts up to now.
    const running = ok(await as(owner, 'GET', `companies/orders/${order.id}/production`))
    const live = running.stages.find((s) => s.id === current.id).tracking
    assert.equal(live.is_running, true)
    assert.equal(live.worked_seconds, 20 * 60 + 15 * 60)
    await setClock('2026-03-10T23:40:00Z')
    const done = ok(await as(owner, 'PATCH', path, { action: 'finish' }))
    const stage = done.stages.find((s) => s.id === current.id)
    assert.equal(stage.started_at, '2026-03-10T22:30:00Z')
    assert.equal(stage.completed_at, '2026-03-10T23:40:00Z')
    assert.deepEqual(
      {
        worked: stage.tracking.worked_seconds,
        elapsed: stage.tracking.elapsed_seconds,
        paused: stage.tracking.paused_seconds,
        stretches: stage.tracking.sessions.map((s) => s.seconds),
      },
      { worked: 50 * 60, elapsed: 70 * 60, paused: 20 * 60, stretches: [20 * 60, 30 * 60] },
    )
    // Per person: the owner's first stretch, the manager's second.
    const byName = Object.fromEntries(done.summary.workers.map((w) => [w.first_name, w.seconds]))
    assert.deepEqual(byName, { Olga: 20 * 60, Marek: 30 * 60 })
    // Later reads do not grow a finished stage.
    await setClock('2026-03-12T08:00:00Z')
    const later = ok(await as(owner, 'GET', `companies/orders/${order.id}/production`))
    assert.equal(later.stages.find((s) => s.id === current.id).tracking.worked_seconds, 50 * 60)
  } finally {
    await setClock(null)
  }
})

test('two people move one card at once: one state, and both screens are told', async () => {
  const { order, current } = await newOrder('Kabina prysznicowa')
  const stages = board.columns.map((c) => c.stage).filter((s) => !s.is_final)
  const at = stages.findIndex((s) => s.id === current.stage_id)
  const [a, b] = [stages[at + 1], stages[at + 2]]
  const pusher = connectPusher(
    server,
    jsonAuthorizer(server, () => manager.token),
  )
  clients.push(pusher)
  await waitFor(pusher.connection, 'connected')
  const channel = pusher.subscribe(`private-company.${manager.companyId}.production`)
  assert.deepEqual(await subscription(channel), { ok: true })
  const seen = []
  channel.bind('.production.updated', (e) => e.order_id === order.id && seen.push(e.action))

  for (let round = 0; round < 3; round++) {
    const [first, second] = await Promise.all([
      move(owner, { order_id: order.id, stage_id: a.id, position: 0 }),
      move(manager, { order_id: order.id, stage_id: b.id, position: 0 }),
    ])
    assert.equal(first.status, 200, JSON.stringify(first.body))
    assert.equal(second.status, 200, JSON.stringify(second.body))
    // The later move wins; the card is in exactly one column, and every reader agrees.
    const [seenByOwner, seenByManager] = await Promise.all([loadBoard(owner), loadBoard(manager)])
    const where = (bd) => bd.columns.filter((c) => c.cards.some((card) => card.id === order.id)).map((c) => c.stage.id)
    assert.equal(where(seenByOwner).length, 1)
    assert.deepEqual(where(seenByOwner), where(seenByManager))
    const last = server.sql(
      `SELECT to_stage_id FROM order_stage_history WHERE order_id = ${order.id} ORDER BY id DESC LIMIT 1`,
    )
    assert.equal(String(where(seenByOwner)[0]), last)
    // Put it back for the next round.
    ok(await move(owner, { order_id: order.id, stage_id: current.stage_id, position: 0 }))
  }
  const deadline = Date.now() + 3000
  while (seen.length < 9 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50))
  assert.deepEqual(seen, Array(9).fill('order.moved'))
})

test('monitoring: figures of the company, a group filter, and a foreign group refused', async () => {
  const dash = ok(await as(owner, 'GET', 'companies/orders/production-dashboard'))
  assert.ok(dash.kpis.active_orders > 0)
  const t = dash.timeliness
  assert.equal(t.on_track + t.at_risk + t.delayed, dash.kpis.active_orders)
  assert.ok(dash.recent_events.length > 0 && dash.stage_boards.length === 3)
  assert.match(dash.kpis.unpaid_total, /^\d+\.\d{2}$/)
  const one = ok(await as(owner, 'GET', `companies/orders/production-dashboard?preset=${board.preset.id}`))
  assert.equal(one.stage_boards.length, 1)
  assert.ok(one.kpis.active_orders <= dash.kpis.active_orders)
  assert.equal((await as(owner, 'GET', 'companies/orders/production-dashboard?preset=99999999')).status, 422)
})
