import { invoke, isDesktopHost } from './index'

export const HOST_PRINT_COMMAND = 'plugin:printer|print_pdf'

/** What the host did with a print call: its dialog is open, or the job already ended. */
export type HostPrintOutcome = 'dialog' | 'printed' | 'cancelled'

/** Base64 of a blob's bytes, without the data-URL prefix. */
export function blobToBase64(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader()
    reader.onerror = () => reject(reader.error ?? new Error('read-failed'))
    reader.onload = () => {
      const text = String(reader.result ?? '')
      resolve(text.slice(text.indexOf(',') + 1))
    }
    reader.readAsDataURL(blob)
  })
}

/** True when a rejected host call means that the host has no print operation (an older program). */
export function isMissingHostCommand(error: unknown): boolean {
  const message = error instanceof Error ? error.message : String(error)
  return message.includes('command not allowed') || message === 'desktop-host-unavailable'
}

/**
 * Prints a PDF through the desktop host at the document's own page size (a web
 * view's frame printing scales it). Resolves null when the host cannot print,
 * so the caller can fall back to the browser's way.
 */
export async function printPdfOnHost(blob: Blob, title?: string): Promise<HostPrintOutcome | null> {
  if (!isDesktopHost()) return null
  const data = await blobToBase64(blob)
  try {
    const answer = await invoke<{ outcome?: HostPrintOutcome } | null>(HOST_PRINT_COMMAND, {
      data,
      title: title ?? null,
    })
    return answer?.outcome ?? 'dialog'
  } catch (e) {
    if (isMissingHostCommand(e)) return null
    throw e
  }
}
