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
  const suffix = `/modules/${area}/pages/${component}.vue`
  const nestedSuffix = `/${component}.vue`
  const key =
    Object.keys(modulePages).find((path) => path.endsWith(suffix)) ??
    Object.keys(modulePages).find((path) => path.includes(`/modules/${area}/pages/`) && path.endsWith(nestedSuffix))
  return key ? (modulePages[key] as PageModule) : notAvailable
}
