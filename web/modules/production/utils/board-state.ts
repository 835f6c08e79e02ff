// Pure board logic: the optimistic move, taking the server's card, which live events
// reload the board, filters with their counts, and card avatars.
import type { BoardCard, BoardData, ProductionLiveEvent } from '../production.types'

/** Actions that move cards between columns; any of them reloads the board. */
export const MOVING_ACTIONS = ['order.moved', 'stage.changed', 'stage.advanced'] as const

/** Shows a move at once: the card leaves every column and enters the target at `position` (clamped). */
export function applyMove(board: BoardData, orderId: number, stageId: number, position: number): BoardData {
  let moved: BoardCard | undefined
  const columns = board.columns.map((c) => {
    const found = c.cards.find((card) => card.id === orderId)
    if (found) moved = found
    return found ? { ...c, cards: c.cards.filter((card) => card.id !== orderId) } : c
  })
  if (!moved) return board
  const card = { ...moved, current_stage_id: stageId }
  return {
    ...board,
    columns: columns.map((c) => {
      if (c.stage.id !== stageId) return c
      const cards = [...c.cards]
      cards.splice(Math.max(0, Math.min(position, cards.length)), 0, card)
      return { ...c, cards }
    }),
  }
}

/** Puts the server's card in place of the one with its id, wherever it is. */
export function replaceCard(board: BoardData, card: BoardCard): BoardData {
  return {
    ...board,
    columns: board.columns.map((c) =>
      c.cards.some((x) => x.id === card.id) ? { ...c, cards: c.cards.map((x) => (x.id === card.id ? card : x)) } : c,
    ),
  }
}

export function findCard(board: BoardData | null, orderId: number): BoardCard | null {
  for (const c of board?.columns ?? []) {
    const card = c.cards.find((x) => x.id === orderId)
    if (card) return card
  }
  return null
}

/** Whether a live event concerns the board: a stage movement anywhere, or any change to one of its cards. */
export function eventReloadsBoard(board: BoardData | null, event: ProductionLiveEvent): boolean {
  if (event.action && (MOVING_ACTIONS as readonly string[]).includes(event.action)) return true
  return typeof event.order_id === 'number' && findCard(board, event.order_id) !== null
}

export type BoardFilter = 'mine' | 'overdue' | 'blocked'

const tests: Record<BoardFilter, (card: BoardCard, userId: number | null) => boolean> = {
  mine: (card, userId) => userId !== null && card.assignees.some((a) => a.id === userId),
  overdue: (card) => card.is_overdue,
  blocked: (card) => card.current_task?.is_blocked === true,
}

export function matchesSearch(card: BoardCard, search: string): boolean {
  const text = search.trim().toLowerCase()
  if (!text) return true
  return [card.order_number, card.title, card.customer_name ?? '', card.current_task?.key ?? '']
    .join(' ')
    .toLowerCase()
    .includes(text)
}

export function cardVisible(card: BoardCard, search: string, filters: ReadonlySet<BoardFilter>, userId: number | null) {
  return matchesSearch(card, search) && [...filters].every((f) => tests[f](card, userId))
}

/** Counts of each chip over all cards, whatever is searched. */
export function filterCounts(board: BoardData | null, userId: number | null): Record<BoardFilter, number> {
  const cards = board?.columns.flatMap((c) => c.cards) ?? []
  const count = (f: BoardFilter) => cards.filter((c) => tests[f](c, userId)).length
  return { mine: count('mine'), overdue: count('overdue'), blocked: count('blocked') }
}

/** First letters of the first two words, upper case; "?" for an empty name. */
export function avatarInitials(name: string | null | undefined): string {
  const words = (name ?? '').trim().split(/\s+/).filter(Boolean)
  if (!words.length) return '?'
  return words
    .slice(0, 2)
    .map((w) => w[0])
    .join('')
    .toUpperCase()
}

const PALETTE = ['#2f9e6e', '#c9385a', '#3b7ddd', '#d97706', '#7c5cd6', '#0f9b9b']

/** A stable colour per name; the running sum is deliberately not wrapped to 32 bits. */
export function avatarColor(name: string | null | undefined): string {
  const text = name ?? ''
  if (!text) return PALETTE[0]
  let h = 0
  for (let i = 0; i < text.length; i++) h = text.charCodeAt(i) + ((((h | 0) * 32) | 0) - h)
  return PALETTE[Math.abs(h) % PALETTE.length]
}

export function personName(p: { name?: string; first_name?: string; last_name?: string }): string {
  return p.name?.trim() || `${p.first_name ?? ''} ${p.last_name ?? ''}`.trim()
}
