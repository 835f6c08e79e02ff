// Applies a ".card.updated" event to the board held on screen.
import type { BoardSection, CardLiveEvent, TicketSummary } from '../boards.types'

export interface LiveResult {
  sections: BoardSection[]
  /** The event names a section this screen does not know: load the board again. */
  reload: boolean
}

function without(sections: BoardSection[], cardId: number): BoardSection[] {
  return sections.map((s) =>
    s.cards.some((c) => c.id === cardId) ? { ...s, cards: s.cards.filter((c) => c.id !== cardId) } : s,
  )
}

/** Into its section, before the first card whose order is greater, else at the end. */
function insert(sections: BoardSection[], card: TicketSummary): LiveResult {
  const target = sections.find((s) => s.id === card.board_section_id)
  if (!target) return { sections, reload: true }
  return {
    reload: false,
    sections: sections.map((s) => {
      if (s !== target) return s
      const at = s.cards.findIndex((c) => c.order > card.order)
      const cards = [...s.cards]
      cards.splice(at < 0 ? cards.length : at, 0, card)
      return { ...s, cards }
    }),
  }
}

export function applyCardEvent(sections: BoardSection[], event: CardLiveEvent): LiveResult {
  const { action, card_id: id, card } = event
  if (action === 'deleted') return { sections: without(sections, id), reload: false }
  if (!card) return { sections, reload: false }
  if (action === 'created' || action === 'moved') return insert(without(sections, id), card)
  const holder = sections.find((s) => s.cards.some((c) => c.id === id))
  if (!holder) return insert(sections, card)
  // A section change or a new order arrives as a move: re-insert at its place.
  const current = holder.cards.find((c) => c.id === id)
  if (holder.id !== card.board_section_id || current?.order !== card.order) return insert(without(sections, id), card)
  return {
    reload: false,
    sections: sections.map((s) =>
      s === holder ? { ...s, cards: s.cards.map((c) => (c.id === id ? { ...c, ...card } : c)) } : s,
    ),
  }
}

/** Case-insensitive title filter of every section (dragging is off while it is set). */
export function filterSections(sections: BoardSection[], search: string): BoardSection[] {
  const q = search.trim().toLowerCase()
  if (!q) return sections
  return sections.map((s) => ({ ...s, cards: s.cards.filter((c) => c.title.toLowerCase().includes(q)) }))
}

/** The header's figures: tickets, distinct people assigned, flagged tickets. */
export function boardCounts(sections: BoardSection[]) {
  const people = new Set<number>()
  let cards = 0
  let flagged = 0
  for (const s of sections)
    for (const c of s.cards) {
      cards++
      if (c.is_flagged) flagged++
      for (const a of c.assignees_list) people.add(a.id)
    }
  return { cards, people: people.size, flagged }
}
