import { getApiBaseUrl } from '@/core/api'

/** The server answers "/api/labels/files/…" (or an absolute address); the desktop page lives elsewhere. */
export function labelFileUrl(url: string): string {
  if (/^[a-z][a-z0-9+.-]*:\/\//i.test(url)) return url
  const base = getApiBaseUrl()
  return url.startsWith('/api/') ? `${base}${url.slice(4)}` : url
}

/** The label's PDF as a blob (a plain download: the address itself is the key). */
export async function fetchLabelFile(url: string): Promise<Blob> {
  const res = await fetch(labelFileUrl(url))
  if (!res.ok) throw new Error('label-file-download-failed')
  return res.blob()
}
