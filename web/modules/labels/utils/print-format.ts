import type { FormatUnit, PrintFormat } from '../labels.types'

export const UNIT_LIMITS: Record<FormatUnit, { min: number; max: number; maxMargin: number }> = {
  mm: { min: 10, max: 500, maxMargin: 100 },
  cm: { min: 1, max: 50, maxMargin: 10 },
  in: { min: 0.4, max: 20, maxMargin: 4 },
}

export const SIZE_PLACEHOLDERS: Record<FormatUnit, [number, number]> = { mm: [60, 40], cm: [6, 4], in: [2.4, 1.6] }

export const MAX_COPIES = 50

/** A number without trailing zeros, rounded first so 2.4 − 0.2 shows 2.2. */
export function trimNumber(value: number): string {
  return String(Math.round(value * 1000) / 1000)
}

/** Copies typed by the user: a whole number within 1..50; anything unreadable is 1. */
export function clampCopies(value: unknown): number {
  const n = Math.trunc(Number(value))
  if (!Number.isFinite(n) || n < 1) return 1
  return Math.min(n, MAX_COPIES)
}

export type PrintableArea = { kind: 'missing' } | { kind: 'none' } | { kind: 'ok'; width: number; height: number }

export function printableArea(f: Partial<PrintFormat>): PrintableArea {
  if (!f.label_width || !f.label_height) return { kind: 'missing' }
  const w = f.label_width - (f.margin_left ?? 0) - (f.margin_right ?? 0)
  const h = f.label_height - (f.margin_top ?? 0) - (f.margin_bottom ?? 0)
  if (w <= 1e-9 || h <= 1e-9) return { kind: 'none' }
  return { kind: 'ok', width: Math.round(w * 1000) / 1000, height: Math.round(h * 1000) / 1000 }
}

export interface FormatErrors {
  [field: string]: { key: string; params?: Record<string, string | number> }
}

/** The form's rules; keys are catalog keys of the labels area. */
export function checkFormat(f: Partial<PrintFormat>): FormatErrors {
  const errors: FormatErrors = {}
  if (!f.name?.trim()) errors.name = { key: 'labels.validation.name-required' }
  else if (f.name.length > 255) errors.name = { key: 'labels.validation.name-too-long' }
  if (!f.printer_type) errors.printer_type = { key: 'labels.validation.printer-type-required' }
  const unit = f.unit && f.unit in UNIT_LIMITS ? f.unit : null
  if (!unit) errors.unit = { key: 'labels.validation.unit-required' }
  const limits = unit ? UNIT_LIMITS[unit] : null
  for (const [field, which] of [
    ['label_width', 'width'],
    ['label_height', 'height'],
  ] as const) {
    const v = f[field]
    if (v === undefined || v === null || Number.isNaN(v)) errors[field] = { key: `labels.validation.${which}-required` }
    else if (limits && v < limits.min)
      errors[field] = { key: `labels.validation.${which}-min`, params: { min: limits.min } }
    else if (limits && v > limits.max)
      errors[field] = { key: `labels.validation.${which}-max`, params: { max: limits.max } }
  }
  if (f.dpi === undefined || f.dpi === null || !Number.isInteger(f.dpi))
    errors.dpi = { key: 'labels.validation.dpi-required' }
  else if (f.dpi < 72) errors.dpi = { key: 'labels.validation.dpi-min' }
  else if (f.dpi > 1200) errors.dpi = { key: 'labels.validation.dpi-max' }
  for (const m of ['margin_top', 'margin_right', 'margin_bottom', 'margin_left'] as const) {
    const v = f[m] ?? 0
    if (v < 0) errors[m] = { key: 'labels.validation.margin-negative' }
    else if (limits && v > limits.maxMargin)
      errors[m] = { key: 'labels.validation.margin-max', params: { max: limits.maxMargin } }
  }
  if (!errors.label_width && !errors.label_height && printableArea(f).kind === 'none')
    errors.margin_top = { key: 'labels.format-form.margins-do-not-fit' }
  return errors
}

/** "60 × 40 mm". */
export function formatSize(f: Pick<PrintFormat, 'label_width' | 'label_height' | 'unit'>): string {
  return `${trimNumber(f.label_width)} × ${trimNumber(f.label_height)} ${f.unit}`
}
