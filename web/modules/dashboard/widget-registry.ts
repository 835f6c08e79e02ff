// Widgets of the dashboard. A module adds its own by placing a file
// `modules/<area>/widgets/<name>.widget.ts` whose default export is
// `defineDashboardWidget({...})`; the page shows the widgets whose key is
// present in the answer, by `order`.
import type { Component } from 'vue'

export interface DashboardWidget {
  /** The area's key in `modules` of the dashboard answer. */
  key: string
  /** Place on the page; the areas of the dashboard use the steps of ten below. */
  order: number
  /** "half" widgets sit side by side on wide screens. */
  width?: 'full' | 'half'
  /** Receives the area's figures as the prop `data`. */
  component: Component
}

/** Fixed places of the dashboard's areas; module widgets slot in between or after. */
export const WIDGET_ORDER = {
  daily_summary: 10,
  financial_summary: 20,
  unread_messages: 30,
  inventory_overview: 40,
  wholesale_orders: 50,
  renting_overview: 60,
  maintenance_alerts: 70,
  employee_compliance: 80,
  salvage_sales: 90,
  upcoming_events: 100,
  kanban_activity: 110,
  quotes_and_requests: 120,
} as const

/** Areas asked for again every minute while the page is open. */
export const REFRESHED_MODULES = ['daily_summary', 'unread_messages', 'upcoming_events'] as const

export function defineDashboardWidget(widget: DashboardWidget): DashboardWidget {
  return widget
}

/** Valid definitions by order (then key); a repeated key keeps its first definition. */
export function sortWidgets(found: unknown[]): DashboardWidget[] {
  const seen = new Set<string>()
  const out: DashboardWidget[] = []
  for (const w of found) {
    const def = w as Partial<DashboardWidget> | null
    if (!def || typeof def.key !== 'string' || !def.component || seen.has(def.key)) continue
    seen.add(def.key)
    out.push({ width: 'full', order: 1000, ...def } as DashboardWidget)
  }
  return out.sort((a, b) => a.order - b.order || a.key.localeCompare(b.key))
}

const files = import.meta.glob<DashboardWidget>('../*/widgets/*.widget.ts', { eager: true, import: 'default' })

export const dashboardWidgets: DashboardWidget[] = sortWidgets(Object.values(files))

/** The widgets to show for an answer: present areas only, so a missing one leaves no gap. */
export function widgetsFor(
  modules: Record<string, unknown>,
  all: DashboardWidget[] = dashboardWidgets,
): DashboardWidget[] {
  return all.filter((w) => modules[w.key] !== undefined && modules[w.key] !== null)
}
