/** The longest side handed to the decoder; bigger camera frames are scaled down first. */
export const MAX_DECODE_SIDE = 1280

export interface Crop {
  sx: number
  sy: number
  sw: number
  sh: number
  width: number
  height: number
}

/**
 * The part of a video frame visible in a box shown with object-fit: cover (centred), and
 * the canvas size to copy it to (at most 1280 on the longer side).
 */
export function visibleCrop(videoW: number, videoH: number, boxW: number, boxH: number): Crop {
  const scale = Math.max(boxW / videoW, boxH / videoH)
  const sw = Math.min(videoW, boxW / scale)
  const sh = Math.min(videoH, boxH / scale)
  const shrink = Math.min(1, MAX_DECODE_SIDE / Math.max(sw, sh))
  return {
    sx: (videoW - sw) / 2,
    sy: (videoH - sh) / 2,
    sw,
    sh,
    width: Math.max(1, Math.round(sw * shrink)),
    height: Math.max(1, Math.round(sh * shrink)),
  }
}

/** Copies the visible part of `video` into `canvas` and answers its pixels. */
export function grabFrame(video: HTMLVideoElement, canvas: HTMLCanvasElement): ImageData | null {
  if (video.readyState < 2 || !video.videoWidth || !video.videoHeight) return null
  const box = video.getBoundingClientRect()
  const crop = visibleCrop(
    video.videoWidth,
    video.videoHeight,
    box.width || video.videoWidth,
    box.height || video.videoHeight,
  )
  canvas.width = crop.width
  canvas.height = crop.height
  const ctx = canvas.getContext('2d', { willReadFrequently: true })
  if (!ctx) return null
  ctx.drawImage(video, crop.sx, crop.sy, crop.sw, crop.sh, 0, 0, crop.width, crop.height)
  return ctx.getImageData(0, 0, crop.width, crop.height)
}

/** The pixels of a picture file (at most 1280 on the longer side, like a camera frame). */
export async function imageFileData(file: Blob): Promise<ImageData> {
  const bitmap = await createImageBitmap(file)
  const shrink = Math.min(1, MAX_DECODE_SIDE / Math.max(bitmap.width, bitmap.height))
  const canvas = document.createElement('canvas')
  canvas.width = Math.round(bitmap.width * shrink)
  canvas.height = Math.round(bitmap.height * shrink)
  const ctx = canvas.getContext('2d', { willReadFrequently: true })
  if (!ctx) throw new Error('canvas-unavailable')
  ctx.fillStyle = '#fff'
  ctx.fillRect(0, 0, canvas.width, canvas.height)
  ctx.drawImage(bitmap, 0, 0, canvas.width, canvas.height)
  bitmap.close()
  return ctx.getImageData(0, 0, canvas.width, canvas.height)
}
