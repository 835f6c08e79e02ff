import { onBeforeUnmount, ref, watch, type Ref } from 'vue'
import { rentingProvider } from '../renting.provider'

/**
 * Object addresses of protected pictures (the server wants the company headers, which an
 * <img> cannot send), keyed by their API address; released when the screen closes.
 */
export function useFilePreviews(urls: Ref<(string | null | undefined)[]>) {
  const previews = ref<Record<string, string>>({})
  const pending = new Set<string>()
  let closed = false

  async function fetchOne(url: string) {
    pending.add(url)
    try {
      const blob = await rentingProvider.fileBlob(url)
      if (closed) return
      previews.value = { ...previews.value, [url]: URL.createObjectURL(blob) }
    } catch {
      // The picture stays a placeholder.
    } finally {
      pending.delete(url)
    }
  }

  watch(
    urls,
    (list) => {
      for (const url of list) if (url && !previews.value[url] && !pending.has(url)) void fetchOne(url)
    },
    { immediate: true, deep: true },
  )

  onBeforeUnmount(() => {
    closed = true
    for (const objectUrl of Object.values(previews.value)) URL.revokeObjectURL(objectUrl)
  })

  return { previews }
}

/** Downloads a protected document under its own name. */
export async function downloadStored(url: string, name: string): Promise<void> {
  const { downloadBlob } = await import('@/core/api/blob')
  downloadBlob(await rentingProvider.fileBlob(url), name)
}
