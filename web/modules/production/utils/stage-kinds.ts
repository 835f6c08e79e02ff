// Stage kinds, their settings, colours and the translation of the server's codes.
import { hasMessage, trans } from '@/core/i18n'
import type { ApiError } from '@/core/api'
import type { StageKind, StageSettings } from '../stages.types'

export const KINDS: StageKind[] = ['generic', 'measurement', 'production']
export const NEW_COLOR = '#3B82F6'
export const CLEARED_COLOR = '#6B7280'

const DEFAULTS: Record<StageKind, StageSettings> = {
  generic: { show_measurement: false },
  measurement: { require_all_items: true, require_photo: false, allow_extra_entries: true },
  production: { require_measurement: false },
}
const ICONS: Record<StageKind, string> = {
  generic: 'bi-list-check',
  measurement: 'bi-rulers',
  production: 'bi-gear-wide-connected',
}

export const kindOf = (kind: unknown): StageKind =>
  KINDS.includes(kind as StageKind) ? (kind as StageKind) : 'generic'
export const kindLabel = (kind: unknown) => trans(`orders.stage-kinds.${kindOf(kind)}.label`)
export const kindIcon = (kind: unknown) => ICONS[kindOf(kind)]
export const defaultSettings = (kind: unknown): StageSettings => ({ ...DEFAULTS[kindOf(kind)] })

/** The kind's keys, each the stored boolean or the default; other keys dropped. */
export function normaliseSettings(kind: unknown, settings: unknown): StageSettings {
  const out: StageSettings = {}
  const given = (settings && typeof settings === 'object' ? settings : {}) as Record<string, unknown>
  for (const [key, fallback] of Object.entries(DEFAULTS[kindOf(kind)]))
    out[key] = typeof given[key] === 'boolean' ? (given[key] as boolean) : fallback
  return out
}

export const isValidColor = (c: string) => c === '' || /^#[0-9A-Fa-f]{6}$/.test(c)

const CODE_KEYS: Record<string, string> = {
  'stage-definition-in-use': 'stage-definitions.errors.stage-definition-in-use',
  'stage-definition-name-already-exists': 'stage-definitions.errors.stage-definition-name-already-exists',
  'stage-definition-name-is-required': 'stage-definitions.validation.name-required',
  'stage-definition-name-exceeds-maximum-length': 'stage-definitions.validation.name-too-long',
  'stage-definition-color-is-invalid': 'stage-definitions.validation.color-invalid',
  'stage-definition-flags-conflict': 'stage-definitions.errors.stage-definition-flags-conflict',
  'stage-definition-description-exceeds-maximum-length': 'stage-definitions.validation.description-too-long',
  'stage-definition-already-archived': 'stage-definitions.errors.already-archived',
  'stage-definition-not-archived': 'stage-definitions.errors.not-archived',
  'stage-definition-not-found': 'stage-definitions.errors.not-found',
  'merge-target-archived': 'stage-definitions.errors.merge-target-archived',
  'merge-target-not-found': 'stage-definitions.errors.merge-target-not-found',
  'merge-source-not-found': 'stage-definitions.errors.merge-source-not-found',
  'merge-source-equals-target': 'stage-definitions.errors.merge-source-equals-target',
  'merge-target-is-required': 'stage-definitions.errors.merge-target-is-required',
  'stage-already-in-preset': 'stages.errors.already-in-preset',
  'duplicate-stage-in-preset': 'stages.errors.duplicate-in-preset',
  'preset-name-is-required': 'stage-presets.validation.name-required',
  'preset-name-exceeds-maximum-length': 'stage-presets.validation.name-too-long',
  'preset-description-exceeds-maximum-length': 'stage-presets.validation.description-too-long',
  'default-preset-must-exist': 'stage-presets.errors.default-must-exist',
  'default-preset-cannot-be-deleted': 'stage-presets.errors.default-cannot-be-deleted',
  'preset-has-orders-assigned': 'stage-presets.errors.has-orders',
  'target-preset-not-found': 'stage-presets.errors.target-not-found',
  'target-preset-equals-source': 'stage-presets.errors.target-equals-source',
  'stage-name-exceeds-maximum-length': 'stages.errors.name-too-long',
  'stage-has-orders-assigned': 'stages.errors.has-orders',
  'target-stage-not-found': 'stages.errors.target-not-found',
  'target-stage-equals-source': 'stages.errors.target-equals-source',
  'stage-name-is-required': 'stages.validation.definition-required',
  'stage-label-exceeds-maximum-length': 'stages.validation.label-too-long',
  'stage-not-in-order-preset': 'stages.errors.not-in-order-preset',
  'stage-order-is-incomplete': 'stages.errors.order-incomplete',
  'stage-order-has-duplicates': 'stages.errors.order-invalid',
  'stage-order-has-foreign-stage': 'stages.errors.order-invalid',
  'stage-order-is-too-long': 'stages.errors.order-invalid',
  'last-stage-cannot-be-deleted': 'stages.errors.last-stage',
}

export function translateCode(code: string): string {
  const key = CODE_KEYS[code]
  return key && hasMessage(`orders.${key}`) ? trans(`orders.${key}`) : code
}

/** The translated messages of the first of `fields` (a prefix ending in "*" matches) that has errors. */
export function fieldError(err: unknown, fields: string[], fallback: string): string {
  const errors = ((err as ApiError | null)?.errors ?? {}) as Record<string, string[] | string>
  for (const field of fields) {
    const key = field.endsWith('*') ? Object.keys(errors).find((k) => k.startsWith(field.slice(0, -1))) : field
    const list = key ? errors[key] : undefined
    if (list) return (Array.isArray(list) ? list : [list]).map(translateCode).join(' ')
  }
  return fallback
}

/** Catalogue order after a drag while archived entries are hidden: hidden ones keep their places. */
export function mergeVisibleOrder<T extends { id: number }>(full: T[], visibleInNewOrder: T[]): T[] {
  const visibleIds = new Set(visibleInNewOrder.map((e) => e.id))
  const queue = [...visibleInNewOrder]
  return full.map((e) => (visibleIds.has(e.id) ? (queue.shift() as T) : e))
}

/** Opacity of segment i of m along a group's track. */
export const trackOpacity = (i: number, m: number) =>
  m <= 1 ? 1 : Math.round((1 - (i / (m - 1)) * 0.82) * 1000) / 1000
