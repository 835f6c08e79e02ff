/** What the key field keeps of typed text: upper-case letters A–Z, at most three. */
export function normalizeBoardKey(text: string): string {
  return text
    .toUpperCase()
    .replace(/[^A-Z]/g, '')
    .slice(0, 3)
}

export const HEX6 = /^[0-9a-fA-F]{6}$/

/** "#abc123" or "abc123" as six hex digits without "#", or null when it is not one. */
export function hexWithoutHash(value: string | null | undefined): string | null {
  const v = (value ?? '').trim().replace(/^#/, '')
  return HEX6.test(v) ? v : null
}

/** A colour for a `style` binding: only six hex digits pass, anything else gives none. */
export function safeColor(value: string | null | undefined): string | undefined {
  const hex = hexWithoutHash(value)
  return hex ? `#${hex}` : undefined
}

/** "02/05": the section's 1-based position and the section count, two digits each. */
export function sectionPosition(index: number, count: number): string {
  const two = (n: number) => String(n).padStart(2, '0')
  return `${two(index + 1)}/${two(count)}`
}
