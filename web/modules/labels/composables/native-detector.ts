import type { FoundSymbol } from './decode-loop'

interface DetectedBarcode {
  rawValue: string
  boundingBox: DOMRectReadOnly
}
interface BarcodeDetectorLike {
  detect(source: CanvasImageSource | ImageData): Promise<DetectedBarcode[]>
}
interface BarcodeDetectorClass {
  new (options: { formats: string[] }): BarcodeDetectorLike
  getSupportedFormats(): Promise<string[]>
}

const WANTED = ['qr_code', 'data_matrix', 'ean_13', 'ean_8', 'upc_a', 'code_128', 'code_39']
const REQUIRED = ['qr_code', 'data_matrix', 'ean_13', 'code_128']

/** The platform's detector when it reads at least QR, Data Matrix, EAN-13 and Code 128. */
export async function nativeDetector(): Promise<((image: ImageData) => Promise<FoundSymbol[]>) | null> {
  const Detector = (globalThis as { BarcodeDetector?: BarcodeDetectorClass }).BarcodeDetector
  if (!Detector) return null
  try {
    const supported = await Detector.getSupportedFormats()
    if (!REQUIRED.every((f) => supported.includes(f))) return null
    const detector = new Detector({ formats: WANTED.filter((f) => supported.includes(f)) })
    return async (image) =>
      (await detector.detect(image)).map((b) => ({
        text: b.rawValue,
        x: b.boundingBox.x + b.boundingBox.width / 2,
        y: b.boundingBox.y + b.boundingBox.height / 2,
      }))
  } catch {
    return null
  }
}
