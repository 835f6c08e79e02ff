import { describe, expect, it } from 'vitest'
import type { BoardCard, BoardData } from '../production.types'
import {
  applyMove,
  avatarColor,
  avatarInitials,
  cardVisible,
  eventReloadsBoard,
  filterCounts,
  replaceCard,
} from './board-state'

function card(id: number, stage: number, extra: Partial<BoardCard> = {}): BoardCard {
  return {
    id,
    order_number: `ZL-2026-00${id}`,
    title: `Blat ${id}`,
    status: 'active',
    priority: 'normal',
    deadline: null,
    is_overdue: false,
    days_overdue: 0,
    customer_name: 'Jan Kowalski',
    cover_url: null,
    can_move: true,
    current_stage_id: stage,
    assignees: [],
    open_issues_count: 0,
    current_task: null,
    ...extra,
  }
}

const board = (): BoardData => ({
  preset: { id: 1 },
  columns: [
    { stage: { id: 10, name: 'Pomiar', color: '#f00', is_final: false }, cards: [card(1, 10), card(2, 10)] },
    { stage: { id: 20, name: 'Cięcie', color: '#0f0', is_final: false }, cards: [card(3, 20)] },
  ],
  summary: { orders: 3, overdue: 0, blocked: 0, open_issues: 0 },
  can_move_all: true,
})

const ids = (b: BoardData) => b.columns.map((c) => c.cards.map((x) => x.id))

describe('board moves', () => {
  it.each([
    ['to the top of another column', 1, 20, 0, [[2], [1, 3]]],
    ['past the end, clamped', 1, 20, 9999, [[2], [3, 1]]],
    ['within its own column', 1, 10, 1, [[2, 1], [3]]],
    ['an unknown card leaves the board as it was', 99, 20, 0, [[1, 2], [3]]],
  ])('%s', (_, id, stage, position, expected) => {
    const before = board()
    const after = applyMove(before, id, stage, position)
    expect(ids(after)).toEqual(expected)
    expect(ids(before)).toEqual([[1, 2], [3]]) // the remembered board is untouched for a rollback
    if (id !== 99) expect(after.columns.flatMap((c) => c.cards).find((c) => c.id === id)?.current_stage_id).toBe(stage)
  })

  it('takes the server card wherever the card is', () => {
    const moved = applyMove(board(), 1, 20, 0)
    const fromServer = card(1, 20, { title: 'Server title', can_move: false })
    expect(replaceCard(moved, fromServer).columns[1].cards[0]).toEqual(fromServer)
  })
})

describe('live events', () => {
  it.each([
    [{ action: 'order.moved', order_id: 500 }, true],
    [{ action: 'stage.changed', order_id: 500 }, true],
    [{ action: 'stage.advanced' }, true],
    [{ action: 'comment.added', order_id: 2 }, true],
    [{ action: 'comment.added', order_id: 500 }, false],
    [{ action: 'issue.created' }, false],
  ])('%j reloads: %s', (event, expected) => {
    expect(eventReloadsBoard(board(), event)).toBe(expected)
  })
})

describe('filters', () => {
  const b = board()
  b.columns[0].cards[0] = card(1, 10, { assignees: [{ id: 7, name: 'Wiktor Worker' }], is_overdue: true })
  b.columns[1].cards[0] = card(3, 20, {
    customer_name: 'Szkło-Bud',
    current_task: {
      id: 1,
      key: 'ZL-2026-003-02',
      status: 'in_progress',
      is_blocked: true,
      todos_done: 0,
      todos_total: 1,
      documents_count: 0,
    },
  })

  it('counts every chip over all cards, whatever is searched', () => {
    expect(filterCounts(b, 7)).toEqual({ mine: 1, overdue: 1, blocked: 1 })
  })

  it.each([
    ['', [], [1, 2, 3]],
    ['  SZKŁO ', [], [3]],
    ['003-02', [], [3]],
    ['', ['mine'], [1]],
    ['', ['mine', 'blocked'], []],
    ['blat', ['overdue'], [1]],
  ] as const)('search %j with %j', (search, filters, visible) => {
    const cards = b.columns.flatMap((c) => c.cards)
    expect(cards.filter((c) => cardVisible(c, search, new Set(filters), 7)).map((c) => c.id)).toEqual(visible)
  })
})

describe('avatars', () => {
  it.each([
    ['Kamil Wójcik', 'KW', '#d97706'],
    ['Jan Kowalski', 'JK', '#7c5cd6'],
    ['A', 'A', '#0f9b9b'],
    ['', '?', '#2f9e6e'],
    ['jan maria rokita', 'JM', avatarColor('jan maria rokita')],
  ])('%j → %s %s', (name, initials, color) => {
    expect(avatarInitials(name)).toBe(initials)
    expect(avatarColor(name)).toBe(color)
  })
})
