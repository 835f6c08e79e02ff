import { PRICE_LIST_KINDS } from '../pricing.types'

export const KIND_COLORS: Record<string, string> = {
  materials: 'primary',
  stone: 'info',
  wood: 'warning',
  processing: 'success',
  services: 'danger',
  transport: 'dark',
  other: 'secondary',
}
export const STATUS_COLORS: Record<string, string> = { draft: 'warning', published: 'success', archived: 'secondary' }
export const SOURCE_COLORS: Record<string, string> = {
  import: 'info',
  manual: 'primary',
  restore: 'warning',
  legacy: 'secondary',
}
export const CHANGE_COLORS: Record<string, string> = {
  new: 'success',
  modified: 'warning',
  unchanged: 'secondary',
  removed: 'danger',
}

export const kindOptions = () => [...PRICE_LIST_KINDS]

/** "v3 · since 2026-01-02" parts of a version reference. */
export function versionSince(v: { valid_from: string | null; published_at: string | null } | null): string | null {
  if (!v) return null
  return v.valid_from ?? v.published_at ?? null
}
