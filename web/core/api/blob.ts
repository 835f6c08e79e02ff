import { printPdfOnHost } from '@/core/host/print'

/** Saves a blob as a file through a temporary link. */
export function downloadBlob(blob: Blob, fileName: string): void {
  const url = URL.createObjectURL(blob)
  const link = document.createElement('a')
  link.href = url
  link.download = fileName
  link.style.display = 'none'
  document.body.appendChild(link)
  link.click()
  link.remove()
  // Some web views start reading the object URL only after the click returns.
  setTimeout(() => URL.revokeObjectURL(url), 5000)
}

export const PRINT_CLEANUP_MS = 60_000

/**
 * Prints a blob (a PDF). Inside the desktop host the host prints it at its own
 * page size; in a browser it goes through a hidden frame, falling back to a new
 * window.
 */
export async function printBlob(blob: Blob, title?: string): Promise<void> {
  if ((await printPdfOnHost(blob, title)) !== null) return
  return printInFrame(blob)
}

function printInFrame(blob: Blob): Promise<void> {
  return new Promise((resolve, reject) => {
    const url = URL.createObjectURL(blob)
    const frame = document.createElement('iframe')
    frame.style.cssText = 'position:fixed;right:0;bottom:0;width:0;height:0;border:0;visibility:hidden'
    frame.setAttribute('aria-hidden', 'true')
    const cleanup = () => {
      frame.remove()
      URL.revokeObjectURL(url)
    }
    frame.onload = () => {
      try {
        frame.contentWindow?.focus()
        frame.contentWindow?.print()
      } catch {
        window.open(url, '_blank', 'noopener')
      }
      setTimeout(cleanup, PRINT_CLEANUP_MS)
      resolve()
    }
    frame.onerror = () => {
      cleanup()
      reject(new Error('blob-print-failed'))
    }
    frame.src = url
    document.body.appendChild(frame)
  })
}
