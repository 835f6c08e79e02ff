// The WebAssembly barcode decoder, loaded on first use from our own bundled assets: the
// library's default would fetch the .wasm from a public CDN.
import wasmUrl from 'zxing-wasm/reader/zxing_reader.wasm?url'
import type { ReaderOptions, ReadResult } from 'zxing-wasm/reader'
import type { FoundSymbol } from './decode-loop'

type Reader = (image: ImageData, options: ReaderOptions) => Promise<ReadResult[]>
let reader: Promise<Reader> | null = null

export function loadBarcodeReader(): Promise<Reader> {
  reader ??= import('zxing-wasm/reader').then(async (zxing) => {
    await zxing.prepareZXingModule({
      overrides: { locateFile: (path: string, prefix: string) => (path.endsWith('.wasm') ? wasmUrl : prefix + path) },
      fireImmediately: true,
    })
    return zxing.readBarcodes as Reader
  })
  reader.catch(() => {
    reader = null
  })
  return reader
}

export const CAMERA_FORMATS: ReaderOptions['formats'] = [
  'QRCode',
  'DataMatrix',
  'EAN13',
  'EAN8',
  'UPCA',
  'Code128',
  'Code39',
]

/** One frame: local-average and fixed-threshold binarisation on alternate passes, at most 8 symbols. */
export async function decodeFrame(image: ImageData, pass: number): Promise<FoundSymbol[]> {
  const read = await loadBarcodeReader()
  const results = await read(image, {
    formats: CAMERA_FORMATS,
    maxNumberOfSymbols: 8,
    binarizer: pass % 2 === 0 ? 'LocalAverage' : 'FixedThreshold',
    tryHarder: true,
  })
  return results
    .filter((r) => r.isValid && r.text)
    .map((r) => {
      const p = r.position
      return {
        text: r.text,
        x: (p.topLeft.x + p.topRight.x + p.bottomLeft.x + p.bottomRight.x) / 4,
        y: (p.topLeft.y + p.topRight.y + p.bottomLeft.y + p.bottomRight.y) / 4,
      }
    })
}
