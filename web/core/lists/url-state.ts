import { getCurrentInstance } from 'vue'
import { useRoute, useRouter, type LocationQuery } from 'vue-router'

/** Where a list keeps its state so that a reload (or a shared link) opens the same view. */
export interface UrlState {
  read(): Record<string, string>
  /** Sets the given parameters (undefined removes one) and keeps the others. */
  write(params: Record<string, string | undefined>): void
}

function flatten(query: LocationQuery): Record<string, string> {
  const out: Record<string, string> = {}
  for (const [key, value] of Object.entries(query)) {
    const first = Array.isArray(value) ? value[0] : value
    if (typeof first === 'string') out[key] = first
  }
  return out
}

function merged(base: Record<string, string>, params: Record<string, string | undefined>): Record<string, string> {
  const next = { ...base }
  for (const [key, value] of Object.entries(params)) {
    if (value === undefined || value === '') delete next[key]
    else next[key] = value
  }
  return next
}

/** The current route's query (replaced, not pushed: paging adds no history entries). */
export function routeUrlState(): UrlState | null {
  if (!getCurrentInstance()) return null
  const route = useRoute()
  const router = useRouter()
  if (!route || !router) return null
  return {
    read: () => flatten(route.query),
    write: (params) => {
      void router.replace({ query: merged(flatten(route.query), params) }).catch(() => undefined)
    },
  }
}

/** State kept in memory (tests, lists shown twice on one page). */
export function memoryUrlState(initial: Record<string, string> = {}): UrlState & { current: Record<string, string> } {
  const state = {
    current: { ...initial },
    read: () => ({ ...state.current }),
    write: (params: Record<string, string | undefined>) => {
      state.current = merged(state.current, params)
    },
  }
  return state
}
