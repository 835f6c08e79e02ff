export const SCANNER_GAP_MS = 50
export const SCANNER_RESET_MS = 300
const SCAN_PATH = '/labels/scan/'

/** Whether a typed text looks like a label code. */
export function looksLikeLabelCode(text: string): boolean {
  const t = text.trim()
  return /^\d{12,13}$/.test(t) || /^lbl-/i.test(t) || extractFromScanPath(t) !== null
}

function extractFromScanPath(text: string): string | null {
  const at = text.toLowerCase().indexOf(SCAN_PATH)
  if (at < 0) return null
  const rest = text.slice(at + SCAN_PATH.length)
  const code = rest.split(/[?#\s]/)[0]
  return code ? code : null
}

/** The code of a scanned text: the part after the scan path of a label link, else the text. */
export function extractLabelCode(text: string): string {
  const t = text.trim()
  return extractFromScanPath(t) ?? t
}

/** Where a code came from: typed into a field, a hand scanner's keystrokes, or the camera decoder. */
export type CodeSource = 'typed' | 'scanner' | 'camera'

/**
 * The one code reader of the scan page, the global hand-scanner listener and the camera:
 * the code of a label link or the trimmed text; a 12-digit UPC-A camera reading becomes
 * its 13-digit EAN-13 form. Null when nothing is left to resolve.
 */
export function readLabelCode(text: string, source: CodeSource): string | null {
  let code = extractLabelCode(text)
  if (source === 'camera' && /^\d{12}$/.test(code)) code = `0${code}`
  return code === '' ? null : code
}

/** The scan call's path for a code; the code always travels as one encoded path segment. */
export function scanPath(code: string): string {
  return `companies/labels/scan/${encodeURIComponent(code)}`
}

export interface ScannerOptions {
  /** Whether the global scanner may act now (it stays silent on the scan pages). */
  enabled: () => boolean
  onScan: (raw: string, event: KeyboardEvent) => void
  now?: () => number
}

/**
 * Tells a hand scanner (fast keystrokes ending with Enter) from a person typing.
 * Returns the keydown handler to install in the capture phase, and a disposer.
 */
export function createLabelScanner(options: ScannerOptions) {
  const now = options.now ?? (() => Date.now())
  let buffer = ''
  let last = 0
  let timer: ReturnType<typeof setTimeout> | undefined
  // What the focused field held before the burst began, so a scan leaves it as it was.
  let fieldBefore: { el: HTMLInputElement | HTMLTextAreaElement; value: string } | null = null

  function handle(event: KeyboardEvent): void {
    const t = now()
    if (t - last > SCANNER_GAP_MS) {
      buffer = ''
      const el = event.target
      fieldBefore = el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement ? { el, value: el.value } : null
    }
    last = t
    clearTimeout(timer)
    timer = setTimeout(() => {
      buffer = ''
    }, SCANNER_RESET_MS)

    if (event.key === 'Enter') {
      const text = buffer
      buffer = ''
      if (text.length >= 4 && looksLikeLabelCode(text) && options.enabled()) {
        event.preventDefault()
        event.stopPropagation()
        if (fieldBefore && fieldBefore.el === event.target) {
          const { el, value } = fieldBefore
          el.value = value
          el.dispatchEvent(new Event('input', { bubbles: true }))
        }
        options.onScan(text, event)
      }
      return
    }
    if (event.key.length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey) buffer += event.key
  }

  function dispose(): void {
    clearTimeout(timer)
    buffer = ''
  }

  return { handle, dispose }
}

// What the HTTP client says when an answer carries no message of the server's own.
const TRANSPORT_TEXT =
  /^(Request failed with status code \d+|Network Error|network-error|timeout of \d+ms exceeded|canceled)$/

/** The scan dialog's failure text: the server's message, else the not-found text. */
export function scanFailureText(error: { message?: unknown } | null | undefined, code: string): string {
  const message = typeof error?.message === 'string' ? error.message.trim() : ''
  return message && !TRANSPORT_TEXT.test(message) ? message : `Nie znaleziono etykiety o kodzie "${code}"`
}
