import type { RouteLocationNormalizedLoaded } from 'vue-router'
import { trans } from '@/core/i18n'

export const APP_TITLE = 'Kelvane'

/** "<translated page title> - Kelvane", or "Kelvane" for a route without a title. */
export function titleFor(route: Pick<RouteLocationNormalizedLoaded, 'meta'>): string {
  const title = route.meta?.pageTitle
  return typeof title === 'string' && title ? `${trans(title)} - ${APP_TITLE}` : APP_TITLE
}

/** The translated page title alone (the header shows it on narrow screens). */
export function pageTitleText(route: Pick<RouteLocationNormalizedLoaded, 'meta'>): string {
  const title = route.meta?.pageTitle
  return typeof title === 'string' ? trans(title) : ''
}
