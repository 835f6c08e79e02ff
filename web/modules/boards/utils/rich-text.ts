/** True when the text a reader sees is blank: only markup, spaces and non-breaking spaces, and no image. */
export function isBlankHtml(html: string | null | undefined): boolean {
  const h = html ?? ''
  if (/<img\b/i.test(h)) return false
  const text = h
    .replace(/<[^>]*>/g, '')
    .replace(/&nbsp;|&#160;|\u00a0/g, ' ')
    .trim()
  return text === ''
}
