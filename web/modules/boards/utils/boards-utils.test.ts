import { describe, expect, it } from 'vitest'
import type { BoardSection, TicketSummary } from '../boards.types'
import { activeSince } from './active-time'
import { applyCardEvent, boardCounts, filterSections } from './board-live'
import { normalizeBoardKey, safeColor, sectionPosition } from './board-key'
import { historyLines } from './card-history'

const card = (id: number, section: number, order: number, extra: Partial<TicketSummary> = {}): TicketSummary => ({
  id,
  key: `BLA-${id}`,
  board_section_id: section,
  order,
  title: `T${id}`,
  label: null,
  priority: null,
  color: null,
  due_date: null,
  is_overdue: false,
  is_flagged: false,
  has_description: false,
  assignees_list: [],
  customers_list: [],
  comments_count: 0,
  checklists_count: 0,
  images_count: 0,
  attachments_count: 0,
  ...extra,
})

const board = (): BoardSection[] => [
  { id: 1, title: 'A', color: null, cards: [card(1, 1, 1024), card(2, 1, 2048), card(3, 1, 3072)] },
  { id: 2, title: 'B', color: null, cards: [card(4, 2, 1024)] },
]
const ids = (s: BoardSection[]) => s.map((x) => x.cards.map((c) => c.id))

describe('live card events', () => {
  it.each([
    ['deleted removes the card', { action: 'deleted', card_id: 2, card: null }, [[1, 3], [4]]],
    [
      'created goes before the first greater order',
      { action: 'created', card_id: 9, card: card(9, 1, 1536) },
      [[1, 9, 2, 3], [4]],
    ],
    [
      'moved leaves its old place',
      { action: 'moved', card_id: 1, card: card(1, 2, 512) },
      [
        [2, 3],
        [1, 4],
      ],
    ],
    ['moved to the end', { action: 'moved', card_id: 1, card: card(1, 1, 4096) }, [[2, 3, 1], [4]]],
    [
      'an update of a card not on the board inserts it',
      { action: 'updated', card_id: 7, card: card(7, 2, 9999) },
      [
        [1, 2, 3],
        [4, 7],
      ],
    ],
    [
      'an update with a new order re-places the card',
      { action: 'updated', card_id: 3, card: card(3, 1, 10) },
      [[3, 1, 2], [4]],
    ],
  ])('%s', (_name, event, expected) => {
    const r = applyCardEvent(board(), event)
    expect(r.reload).toBe(false)
    expect(ids(r.sections)).toEqual(expected)
  })

  it('merges an update in place and asks for a reload when the section is unknown', () => {
    const merged = applyCardEvent(board(), { action: 'updated', card_id: 2, card: card(2, 1, 2048, { title: 'New' }) })
    expect(merged.sections[0].cards[1].title).toBe('New')
    expect(applyCardEvent(board(), { action: 'created', card_id: 9, card: card(9, 77, 1) }).reload).toBe(true)
  })

  it('filters by title and counts people once', () => {
    const s = board()
    s[0].cards[0] = card(1, 1, 1024, {
      title: 'Blat kuchenny',
      is_flagged: true,
      assignees_list: [{ id: 5, name: 'X' }],
    })
    s[1].cards[0] = card(4, 2, 1024, {
      assignees_list: [
        { id: 5, name: 'X' },
        { id: 6, name: 'Y' },
      ],
    })
    expect(ids(filterSections(s, ' BLAT '))).toEqual([[1], []])
    expect(boardCounts(s)).toEqual({ cards: 4, people: 2, flagged: 1 })
  })
})

describe('small rules', () => {
  it.each([
    ['bl-a2x', 'BLA'],
    ['łazienka', 'AZI'],
    ['ab', 'AB'],
  ])('key field keeps %s as %s', (typed, kept) => expect(normalizeBoardKey(typed)).toBe(kept))

  it('passes only hex colours to styles and pads positions', () => {
    expect(safeColor('f56565')).toBe('#f56565')
    expect(safeColor('#F56565')).toBe('#F56565')
    expect(safeColor('red;background:url(x)')).toBeUndefined()
    expect(sectionPosition(1, 5)).toBe('02/05')
  })

  it.each([
    [0, 'today'],
    [1, 'yesterday'],
    [3, '3 days ago'],
    [13, 'last week'],
    [20, '2 weeks ago'],
    [45, 'last month'],
    [400, 'last year'],
  ])('active %i days ago reads %s', (days, text) => {
    const now = new Date(2026, 5, 15, 12)
    const then = new Date(now.getTime() - days * 86_400_000)
    expect(activeSince(then.toISOString(), 'en-US', now)).toBe(text)
  })

  it('history lines name old and new values', () => {
    const t = (key: string, params?: Record<string, string | number>) =>
      params ? `${key}(${Object.values(params).join(',')})` : key
    const x = { t, sectionTitle: (id: number) => (id === 1 ? 'Cięcie' : null), formatDate: (d: string) => `D${d}` }
    const lines = historyLines(
      {
        id: 1,
        action: 'updated',
        created_at: '',
        user: null,
        properties: {
          old: { board_section_id: 1, is_flagged: false, due_date: null, description: '<p>a</p>' },
          new: { board_section_id: 8, is_flagged: true, due_date: '2026-01-02', description: null },
        },
      },
      x,
    )
    expect(lines).toEqual([
      'boards.history.field.board_section_id: Cięcie → #8',
      'boards.history.field.description: boards.history.changed → boards.history.none',
      'boards.history.field.due_date: boards.history.none → D2026-01-02',
      'boards.history.field.is_flagged: boards.history.none → boards.history.flagged',
    ])
    const team = historyLines(
      {
        id: 2,
        action: 'assignees-changed',
        created_at: '',
        user: null,
        properties: { added: ['Ala'], removed: ['Ola'] },
      },
      x,
    )
    expect(team).toEqual(['boards.history.added(Ala)', 'boards.history.removed(Ola)'])
  })
})
