import { afterEach, describe, expect, it, vi } from 'vitest'

import { printBlob } from '@/core/api'
import { HOST_PRINT_COMMAND, printPdfOnHost } from '@/core/host/print'

const pdf = () => new Blob(['%PDF-1.5\n'], { type: 'application/pdf' })

function fakeHost(invoke: (cmd: string, args?: Record<string, unknown>) => Promise<unknown>): void {
  window.__KELVANE_DESKTOP__ = true
  window.__KELVANE_IPC__ = { invoke: invoke as never, transformCallback: () => 1 }
}

describe('printing a PDF on the desktop host', () => {
  afterEach(() => {
    delete window.__KELVANE_DESKTOP__
    delete window.__KELVANE_IPC__
    document.body.innerHTML = ''
  })

  it('sends the bytes as Base64 with the job title, and the frame is not used', async () => {
    const invoke = vi.fn().mockResolvedValue({ outcome: 'dialog' })
    fakeHost(invoke)
    await printBlob(pdf(), 'LBL-2026-09-NV6VD')
    expect(invoke.mock.calls[0]?.slice(0, 2)).toEqual([
      HOST_PRINT_COMMAND,
      { data: btoa('%PDF-1.5\n'), title: 'LBL-2026-09-NV6VD' },
    ])
    expect(document.querySelector('iframe')).toBeNull()
  })

  it('falls back when the host has no print operation, and reports other refusals', async () => {
    fakeHost(() => Promise.reject(new Error('command not allowed: plugin:printer|print_pdf')))
    expect(await printPdfOnHost(pdf())).toBeNull()
    fakeHost(() => Promise.reject(new Error('cannot print: the document is not a PDF')))
    await expect(printPdfOnHost(pdf())).rejects.toThrow('not a PDF')
  })

  it('does nothing outside the desktop host', async () => {
    expect(await printPdfOnHost(pdf())).toBeNull()
  })
})
