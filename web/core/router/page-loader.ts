import type { Component } from 'vue'

type PageModule = () => Promise<Component | { default: Component }>

// Every page of a feature module, loaded on first visit of its route.
const modulePages = import.meta.glob<Component>('../../modules/*/pages/**/*.vue')

const notAvailable: PageModule = () => import('./pages/NotAvailablePage.vue')

/**
 * The loader of `modules/<area>/pages/<component>.vue`; while that module is not
 * part of the client yet, the route shows the "not available yet" page.
 */
export function page(area: string, component: string): PageModule {
  const paths = pagesOf(area)
  const key =
    paths.find((path) => path.endsWith(`/pages/${component}.vue`)) ??
    paths.find((path) => path.endsWith(`/${component}.vue`))
  return key ? (modulePages[key] as PageModule) : notAvailable
}

// Some two hundred routes are declared at start: the page paths are grouped by area once
// instead of being scanned for every route.
let byArea: Map<string, string[]> | null = null
function pagesOf(area: string): string[] {
  if (!byArea) {
    byArea = new Map()
    for (const path of Object.keys(modulePages)) {
      const m = /\/modules\/([^/]+)\/pages\//.exec(path)
      if (!m) continue
      const list = byArea.get(m[1]) ?? []
      list.push(path)
      byArea.set(m[1], list)
    }
  }
  return byArea.get(area) ?? []
}
