import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope, ref } from 'vue'
import type { BoardData } from '../production.types'

// The live channel and the API are replaced: the test plays the events and answers.
const live = vi.hoisted(() => ({ handler: null as ((p: unknown) => void) | null }))
vi.mock('@/core/live', () => ({
  useRealtimeChannels: () => ({
    listenToChannel: (_k: string, _n: string, _e: string, cb: (p: unknown) => void, status?: (s: boolean) => void) => {
      live.handler = cb
      status?.(true)
    },
    leaveChannel: () => {},
  }),
}))
vi.mock('@/core/stores/companies.store', () => ({ useCompaniesStore: () => ({ selectedCompanyId: 7 }) }))
const api = vi.hoisted(() => ({ board: vi.fn(), move: vi.fn() }))
vi.mock('../production.provider', () => ({ productionProvider: api }))

import { RELOAD_DEBOUNCE_MS, useProductionBoard } from './use-production-board'

const board = (): BoardData => ({
  preset: { id: 1 },
  columns: [
    {
      stage: { id: 10, name: 'Pomiar', color: '#f00', is_final: false },
      cards: [
        {
          id: 1,
          order_number: 'ZL-1',
          title: 'Blat',
          status: 'active',
          priority: 'normal',
          deadline: null,
          is_overdue: false,
          days_overdue: 0,
          customer_name: null,
          cover_url: null,
          can_move: true,
          current_stage_id: 10,
          assignees: [],
          open_issues_count: 0,
          current_task: null,
        },
      ],
    },
    { stage: { id: 20, name: 'Cięcie', color: '#0f0', is_final: false }, cards: [] },
  ],
  summary: { orders: 1, overdue: 0, blocked: 0, open_issues: 0 },
  can_move_all: false,
})

function setup() {
  const scope = effectScope()
  const b = scope.run(() => useProductionBoard(ref(1)))!
  return { b, scope }
}

describe('board loader', () => {
  beforeEach(() => {
    vi.useFakeTimers()
    api.board.mockReset().mockImplementation(async () => board())
    api.move.mockReset()
  })
  afterEach(() => vi.useRealTimers())

  it('coalesces events within the debounce into one quiet reload and ignores unrelated ones', async () => {
    const { b, scope } = setup()
    await b.load()
    expect(api.board).toHaveBeenCalledTimes(1)
    live.handler!({ action: 'comment.added', order_id: 999 })
    await vi.advanceTimersByTimeAsync(RELOAD_DEBOUNCE_MS + 50)
    expect(api.board).toHaveBeenCalledTimes(1)
    live.handler!({ action: 'order.moved', order_id: 999 })
    await vi.advanceTimersByTimeAsync(100)
    live.handler!({ action: 'comment.added', order_id: 1 })
    await vi.advanceTimersByTimeAsync(RELOAD_DEBOUNCE_MS + 50)
    expect(api.board).toHaveBeenCalledTimes(2)
    scope.stop()
  })

  it('holds a reload back while a move runs and runs it once afterwards', async () => {
    const { b, scope } = setup()
    await b.load()
    let answer!: (v: unknown) => void
    api.move.mockImplementation(() => new Promise((r) => (answer = r)))
    const moving = b.move(1, 20, 0)
    expect(b.board.value?.columns[1].cards.map((c) => c.id)).toEqual([1]) // shown at once
    live.handler!({ action: 'stage.changed', order_id: 5 })
    await vi.advanceTimersByTimeAsync(RELOAD_DEBOUNCE_MS + 50)
    expect(api.board).toHaveBeenCalledTimes(1) // held back
    answer({ card: { ...board().columns[0].cards[0], current_stage_id: 20 } })
    await moving
    expect(api.board).toHaveBeenCalledTimes(2) // the held-back reload
    await vi.advanceTimersByTimeAsync(RELOAD_DEBOUNCE_MS + 50)
    expect(api.board).toHaveBeenCalledTimes(3) // the move's own debounced reload
    scope.stop()
  })

  it('puts the board back exactly when the server refuses a move', async () => {
    const { b, scope } = setup()
    await b.load()
    const before = b.board.value
    api.move.mockRejectedValue({ message: 'stage-blocked', blockers: [{ code: 'todos-incomplete' }] })
    expect(await b.move(1, 20, 0)).toEqual({ kind: 'blocked', blockers: [{ code: 'todos-incomplete' }] })
    expect(b.board.value).toBe(before)
    api.move.mockRejectedValue({ message: 'production-board-move-forbidden' })
    expect(await b.move(1, 20, 0)).toEqual({ kind: 'forbidden' })
    expect(b.board.value).toBe(before)
    await vi.advanceTimersByTimeAsync(RELOAD_DEBOUNCE_MS + 50)
    expect(api.board).toHaveBeenCalledTimes(1) // refusals reload nothing
    scope.stop()
  })
})
