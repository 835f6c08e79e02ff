import { appModules } from '@/core/router/module-registry'
import type { AppModule, ShortcutDefinition } from '@/core/router/module.types'

export type { ShortcutDefinition }

export interface ShortcutRecord {
  shortcut_key: string
  is_visible: boolean
  sort_order: number
}

/** Every shortcut key the modules offer (labels are shown as written). */
export function buildShortcutCatalogue(modules: AppModule[] = appModules): Record<string, ShortcutDefinition> {
  return Object.assign({}, ...modules.map((m) => m.shortcuts ?? {})) as Record<string, ShortcutDefinition>
}

export const SHORTCUT_CATALOGUE: Record<string, ShortcutDefinition> = buildShortcutCatalogue()

export function shortcutDefinition(key: string): ShortcutDefinition {
  return SHORTCUT_CATALOGUE[key] ?? { label: key, icon: 'fas fa-link', route: '/' }
}
