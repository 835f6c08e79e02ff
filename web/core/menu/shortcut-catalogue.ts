import { trans } from '@/core/i18n'
import { appModules } from '@/core/router/module-registry'
import type { AppModule, ShortcutDefinition } from '@/core/router/module.types'

export type { ShortcutDefinition }

export interface ShortcutRecord {
  shortcut_key: string
  is_visible: boolean
  sort_order: number
}

/** Every shortcut key the modules offer; a label is a catalog key (literal texts pass through). */
export function buildShortcutCatalogue(modules: AppModule[] = appModules): Record<string, ShortcutDefinition> {
  return Object.assign({}, ...modules.map((m) => m.shortcuts ?? {})) as Record<string, ShortcutDefinition>
}

export const SHORTCUT_CATALOGUE: Record<string, ShortcutDefinition> = buildShortcutCatalogue()

export function shortcutDefinition(key: string): ShortcutDefinition {
  return SHORTCUT_CATALOGUE[key] ?? { label: key, icon: 'fas fa-link', route: '/' }
}

/** The shortcut's label in the current language. */
export function shortcutLabel(key: string): string {
  return trans(shortcutDefinition(key).label)
}
