import { describe, expect, it } from 'vitest'
import {
  countVisible,
  moveItem,
  shortcutsDiffer,
  sortByOrder,
  toSavePayload,
  withUnusableAppended,
  type ShortcutRecord,
} from './shortcuts.utils'

const keys = ['calculator', 'quotes', 'pricing', 'inventory', 'labels']
const list: ShortcutRecord[] = keys.map((k, i) => ({ shortcut_key: k, is_visible: i < 3, sort_order: (i + 1) * 10 }))

describe('shortcut ordering', () => {
  it('dragging the fourth shortcut to the top sends it with sort_order 1', () => {
    const moved = toSavePayload(moveItem(list, 3, 0))
    expect(moved[0]).toEqual({ shortcut_key: 'inventory', is_visible: false, sort_order: 1 })
    expect(moved.map((s) => s.sort_order)).toEqual([1, 2, 3, 4, 5])
    expect(moved.map((s) => s.shortcut_key)).toEqual(['inventory', 'calculator', 'quotes', 'pricing', 'labels'])
  })

  it('moves down and clamps out-of-range targets', () => {
    expect(moveItem(keys, 0, 2)).toEqual(['quotes', 'pricing', 'calculator', 'inventory', 'labels'])
    expect(moveItem(keys, 1, 99)).toEqual(['calculator', 'pricing', 'inventory', 'labels', 'quotes'])
    expect(moveItem(keys, 9, 0)).toEqual(keys)
  })

  it('sorts by sort_order with the key as tie-break and tracks changes', () => {
    const shuffled = [list[2]!, { ...list[0]!, sort_order: 30 }, list[1]!]
    expect(sortByOrder(shuffled).map((s) => s.shortcut_key)).toEqual(['quotes', 'calculator', 'pricing'])
    expect(countVisible(list)).toBe(3)
    expect(shortcutsDiffer(list, toSavePayload(list))).toBe(false)
    expect(shortcutsDiffer(list, moveItem(list, 0, 1))).toBe(true)
    expect(
      shortcutsDiffer(
        list,
        list.map((s, i) => (i === 4 ? { ...s, is_visible: true } : s)),
      ),
    ).toBe(true)
  })
})

describe('saving keeps the shortcuts the user cannot use now', () => {
  it('appends them after the edited ones with their visibility', () => {
    const stored: ShortcutRecord[] = [
      { shortcut_key: 'add_slab', is_visible: true, sort_order: 2 },
      { shortcut_key: 'quotes', is_visible: true, sort_order: 1 },
      { shortcut_key: 'create_reservation', is_visible: false, sort_order: 3 },
      { shortcut_key: 'labels', is_visible: false, sort_order: 4 },
    ]
    // The user may use only quotes and labels; labels dragged to the top.
    const edited = [
      { shortcut_key: 'labels', is_visible: true, sort_order: 4 },
      { shortcut_key: 'quotes', is_visible: true, sort_order: 1 },
    ]
    expect(withUnusableAppended(edited, stored)).toEqual([
      { shortcut_key: 'labels', is_visible: true, sort_order: 1 },
      { shortcut_key: 'quotes', is_visible: true, sort_order: 2 },
      { shortcut_key: 'add_slab', is_visible: true, sort_order: 3 },
      { shortcut_key: 'create_reservation', is_visible: false, sort_order: 4 },
    ])
  })
})
