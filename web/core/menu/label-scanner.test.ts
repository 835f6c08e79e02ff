import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import {
  createLabelScanner,
  extractLabelCode,
  looksLikeLabelCode,
  readLabelCode,
  scanFailureText,
  scanPath,
} from './label-scanner'

function press(handler: (e: KeyboardEvent) => void, keys: string[], gapMs: number, target?: EventTarget) {
  for (const key of keys) {
    const event = new KeyboardEvent('keydown', { key, cancelable: true })
    if (target) Object.defineProperty(event, 'target', { value: target })
    handler(event)
    vi.advanceTimersByTime(gapMs)
  }
}

describe('label scanner', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  function setup(enabled = true) {
    const onScan = vi.fn()
    const scanner = createLabelScanner({ enabled: () => enabled, onScan, now: () => Date.now() })
    return { onScan, scanner }
  }

  it('a fast burst of 13 digits with Enter is a scan', () => {
    const { onScan, scanner } = setup()
    press(scanner.handle, [...'5901234123457', 'Enter'], 10)
    expect(onScan).toHaveBeenCalledWith('5901234123457', expect.anything())
  })

  it('slow typing is not', () => {
    const { onScan, scanner } = setup()
    press(scanner.handle, [...'5901234123457', 'Enter'], 120)
    expect(onScan).not.toHaveBeenCalled()
  })

  it('a pause over 300 ms empties the buffer', () => {
    const { onScan, scanner } = setup()
    press(scanner.handle, [...'LBL-0001'], 10)
    vi.advanceTimersByTime(400)
    press(scanner.handle, ['Enter'], 10)
    expect(onScan).not.toHaveBeenCalled()
  })

  it('stays silent on the scan pages', () => {
    const { onScan, scanner } = setup(false)
    press(scanner.handle, [...'LBL-0001', 'Enter'], 5)
    expect(onScan).not.toHaveBeenCalled()
  })

  it('leaves the focused field as it was and stops the Enter', () => {
    const { scanner } = setup()
    const input = document.createElement('input')
    input.value = 'half a note'
    const keys = [...'LBL-0042']
    for (const key of keys) {
      const event = new KeyboardEvent('keydown', { key })
      Object.defineProperty(event, 'target', { value: input })
      scanner.handle(event)
      input.value += key // what the browser does after the handler
      vi.advanceTimersByTime(5)
    }
    const enter = new KeyboardEvent('keydown', { key: 'Enter', cancelable: true })
    Object.defineProperty(enter, 'target', { value: input })
    scanner.handle(enter)
    expect(input.value).toBe('half a note')
    expect(enter.defaultPrevented).toBe(true)
  })

  it.each([
    ['5901234123457', true],
    ['123456789012', true],
    ['12345', false],
    ['lbl-77', true],
    ['https://app.example/labels/scan/ABC?x=1', true],
    ['hello', false],
  ])('%s looks like a label: %s', (text, expected) => {
    expect(looksLikeLabelCode(text)).toBe(expected)
  })

  it('takes the code out of a label link', () => {
    expect(extractLabelCode(' https://a.b/Labels/Scan/LBL-9#top ')).toBe('LBL-9')
  })
})

describe('scan failure text', () => {
  it.each([
    [{ message: 'Request failed with status code 404', status: 404 }, 'Nie znaleziono etykiety o kodzie "LBL-9"'],
    [{ message: '', status: 404 }, 'Nie znaleziono etykiety o kodzie "LBL-9"'],
    [{ message: 'Network Error', status: 0 }, 'Nie znaleziono etykiety o kodzie "LBL-9"'],
    [{ message: 'label-not-found', status: 404 }, 'label-not-found'],
    [{ message: 'Etykieta jest zablokowana', status: 422 }, 'Etykieta jest zablokowana'],
  ])('%o gives %s', (error, text) => {
    expect(scanFailureText(error, 'LBL-9')).toBe(text)
  })
})

describe('the one code reader', () => {
  it.each([
    // [text, source, code]
    ['  LBL-2026-09-NV6VD  ', 'typed', 'LBL-2026-09-NV6VD'],
    ['AB12', 'typed', 'AB12'],
    ['   ', 'typed', null],
    ['https://app.example/labels/scan/AB12?from=qr#top', 'camera', 'AB12'],
    ['kelvane://app/LABELS/SCAN/AB12 trailing', 'scanner', 'AB12'],
    ['/labels/scan/', 'typed', '/labels/scan/'],
    ['012345678905', 'camera', '0012345678905'],
    ['012345678905', 'scanner', '012345678905'],
    ['012345678905', 'typed', '012345678905'],
    ['2001234567897', 'camera', '2001234567897'],
  ] as const)('%j (%s) → %j', (text, source, code) => {
    expect(readLabelCode(text, source)).toBe(code)
  })

  it('keeps a hostile code inside one path segment', () => {
    expect(scanPath('../../companies/1')).toBe('companies/labels/scan/..%2F..%2Fcompanies%2F1')
  })
})
