import type { PermissionRef } from '@/core/stores/permissions.store'

export interface ShortcutRecord {
  shortcut_key: string
  is_visible: boolean
  sort_order: number
}

export interface ShortcutDefinition {
  label: string
  icon: string
  route: string
  permission?: PermissionRef
}

export const SHORTCUT_CATALOGUE: Record<string, ShortcutDefinition> = {
  slab_cutting: {
    label: 'Cięcie płyt',
    icon: 'bi bi-scissors',
    route: '/cutting',
    permission: { module: 'inventory', action: 'view' },
  },
  calculator: {
    label: 'Kalkulator',
    icon: 'bi bi-calculator',
    route: '/pricing/estimate',
    permission: { module: 'pricing', action: 'view' },
  },
  add_material: {
    label: 'Dodaj materiał',
    icon: 'bi bi-box-seam',
    route: '/inventory/items',
    permission: { module: 'inventory', action: 'view' },
  },
  add_slab: {
    label: 'Dodaj płytę',
    icon: 'bi bi-bricks',
    route: '/wholesale/stock',
    permission: { module: 'wholesale', action: 'view' },
  },
  create_quote: {
    label: 'Stwórz wycenę',
    icon: 'bi bi-file-earmark-plus',
    route: '/quotes',
    permission: { module: 'quotes', action: 'view' },
  },
  create_reservation: {
    label: 'Stwórz rezerwację',
    icon: 'bi bi-calendar-plus',
    route: '/wholesale/reservations',
    permission: { module: 'wholesale', action: 'view' },
  },
  board: { label: 'Tablica', icon: 'bi bi-kanban', route: '/boards', permission: { module: 'boards', action: 'view' } },
  quotes: {
    label: 'Wyceny',
    icon: 'bi bi-file-earmark-text',
    route: '/quotes',
    permission: { module: 'quotes', action: 'view' },
  },
  pricing: {
    label: 'Cenniki',
    icon: 'bi bi-tags',
    route: '/pricing/groups',
    permission: { module: 'pricing', action: 'view' },
  },
  inventory: {
    label: 'Magazyn',
    icon: 'bi bi-boxes',
    route: '/inventory/items',
    permission: { module: 'inventory', action: 'view' },
  },
  labels: {
    label: 'Etykiety',
    icon: 'bi bi-upc-scan',
    route: '/labels',
    permission: { module: 'labels', action: 'view' },
  },
}

export function shortcutDefinition(key: string): ShortcutDefinition {
  return SHORTCUT_CATALOGUE[key] ?? { label: key, icon: 'fas fa-link', route: '/' }
}
