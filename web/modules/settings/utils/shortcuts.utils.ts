// Shortcut bar editing: reordering and the payload sent on save.

export interface ShortcutRecord {
  shortcut_key: string
  is_visible: boolean
  sort_order: number
}

/** Moves the item at `from` to `to`, returning a new list. */
export function moveItem<T>(list: readonly T[], from: number, to: number): T[] {
  const copy = [...list]
  if (from < 0 || from >= copy.length) return copy
  const target = Math.max(0, Math.min(copy.length - 1, to))
  const [item] = copy.splice(from, 1)
  copy.splice(target, 0, item as T)
  return copy
}

export function sortByOrder<T extends ShortcutRecord>(list: readonly T[]): T[] {
  return [...list].sort((a, b) => a.sort_order - b.sort_order || a.shortcut_key.localeCompare(b.shortcut_key))
}

/** Every shortcut with its position counted from 1 as `sort_order`. */
export function toSavePayload(list: readonly ShortcutRecord[]): ShortcutRecord[] {
  return list.map((s, i) => ({ shortcut_key: s.shortcut_key, is_visible: s.is_visible, sort_order: i + 1 }))
}

export function countVisible(list: readonly ShortcutRecord[]): number {
  return list.filter((s) => s.is_visible).length
}

/** True when order or visibility differs. */
export function shortcutsDiffer(a: readonly ShortcutRecord[], b: readonly ShortcutRecord[]): boolean {
  if (a.length !== b.length) return true
  return a.some((s, i) => s.shortcut_key !== b[i]?.shortcut_key || s.is_visible !== b[i]?.is_visible)
}

/**
 * The list to save: the edited (usable) shortcuts first, then every stored
 * shortcut the user cannot use right now, in their old order and with their
 * visibility, so a save never drops them while the server replaces the list.
 */
export function withUnusableAppended(
  edited: readonly ShortcutRecord[],
  stored: readonly ShortcutRecord[],
): ShortcutRecord[] {
  const editedKeys = new Set(edited.map((s) => s.shortcut_key))
  const rest = sortByOrder(stored.filter((s) => !editedKeys.has(s.shortcut_key)))
  return toSavePayload([...edited, ...rest])
}
