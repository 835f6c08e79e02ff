export interface NotificationEvent {
  key: string
  label: string
  description?: string
  email_enabled: boolean
  push_enabled: boolean
  always_on: boolean
}

export interface NotificationGroup {
  key: string
  label: string
  events: NotificationEvent[]
}

export type ChannelState = Record<string, { email: boolean; push: boolean }>

export const GROUP_DESCRIPTIONS: Record<string, string> = {
  inventory: 'Stany, zamówienia i dostawy.',
  orders: 'Zdarzenia w zleceniach, które prowadzisz.',
  sales: 'Ruch po stronie klienta i ofert.',
  security: 'Tych powiadomień nie da się wyłączyć.',
  summaries: 'Zbiorcze zestawienia zamiast pojedynczych zdarzeń.',
  team: 'Ludzie i dokumenty pracowników.',
}

/** The switchable state of every event that is not locked on. */
export function stateOf(groups: NotificationGroup[]): ChannelState {
  const out: ChannelState = {}
  for (const g of groups)
    for (const e of g.events) if (!e.always_on) out[e.key] = { email: e.email_enabled, push: e.push_enabled }
  return out
}

export function sameState(a: ChannelState, b: ChannelState): boolean {
  const keys = new Set([...Object.keys(a), ...Object.keys(b)])
  for (const k of keys) if (a[k]?.email !== b[k]?.email || a[k]?.push !== b[k]?.push) return false
  return true
}

/** "Select all" turns every lockable switch of the group on, or off when all are on already. */
export function toggleGroupAll(state: ChannelState, group: NotificationGroup): ChannelState {
  const lockable = group.events.filter((e) => !e.always_on)
  const allOn = lockable.every((e) => state[e.key]?.email && state[e.key]?.push)
  const next = { ...state }
  for (const e of lockable) next[e.key] = { email: !allOn, push: !allOn }
  return next
}
