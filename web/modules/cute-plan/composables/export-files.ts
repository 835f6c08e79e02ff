// Downloads and the picture of a sheet.
import type { ExportFile } from '../engine/engine'

/** Canvas sides above this are refused or drawn blank by browsers. */
export const MAX_CANVAS_SIDE = 8192
const TARGET_WIDTH = 2000
const BACKGROUND = '#1a1c1f'

export function downloadBlob(blob: Blob, name: string): void {
  const url = URL.createObjectURL(blob)
  const a = document.createElement('a')
  a.href = url
  a.download = name
  a.rel = 'noopener'
  document.body.appendChild(a)
  a.click()
  a.remove()
  setTimeout(() => URL.revokeObjectURL(url), 10_000)
}

export function downloadFile(file: ExportFile): void {
  downloadBlob(new Blob([file.text], { type: `${file.type};charset=utf-8` }), file.name)
}

/**
 * Pixel size of the picture: 2000 pixels wide, scaled down when the sheet is so
 * tall that the canvas would pass the browsers' limit (a 100 × 6000 strip
 * would need about 51,000 pixels and come out blank).
 */
export function pictureSize(W: number, H: number): { width: number; height: number; scale: number } {
  const w = W + 140
  const h = H + 140
  const scale = Math.min(TARGET_WIDTH / w, MAX_CANVAS_SIDE / h)
  return { width: Math.max(1, Math.round(w * scale)), height: Math.max(1, Math.round(h * scale)), scale }
}

/** Renders the shown sheet drawing to PNG; rejects when the browser cannot. */
export async function sheetPng(svg: SVGSVGElement, W: number, H: number): Promise<Blob> {
  const { width, height } = pictureSize(W, H)
  const clone = svg.cloneNode(true) as SVGSVGElement
  clone.setAttribute('width', String(width))
  clone.setAttribute('height', String(height))
  clone.style.background = BACKGROUND
  const text = new XMLSerializer().serializeToString(clone)
  const url = URL.createObjectURL(new Blob([text], { type: 'image/svg+xml;charset=utf-8' }))
  try {
    const img = new Image()
    await new Promise<void>((resolve, reject) => {
      img.onload = () => resolve()
      img.onerror = () => reject(new Error('svg-image-failed'))
      img.src = url
    })
    const canvas = document.createElement('canvas')
    canvas.width = width
    canvas.height = height
    const ctx = canvas.getContext('2d')
    if (!ctx) throw new Error('canvas-unavailable')
    ctx.fillStyle = BACKGROUND
    ctx.fillRect(0, 0, width, height)
    ctx.drawImage(img, 0, 0, width, height)
    return await new Promise<Blob>((resolve, reject) =>
      canvas.toBlob((b) => (b && b.size > 0 ? resolve(b) : reject(new Error('png-failed'))), 'image/png'),
    )
  } finally {
    URL.revokeObjectURL(url)
  }
}
