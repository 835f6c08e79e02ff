// Rich text as users write it (descriptions, notes): the one allow-list it is shown
// through, and the rule that markup alone is no text. The server sanitises on save too;
// this is the second line, since a stored script would run with the user's session.
import DOMPurify from 'dompurify'

export const RICH_TEXT_TAGS = [
  'p',
  'br',
  'strong',
  'b',
  'em',
  'i',
  'u',
  's',
  'strike',
  'ul',
  'ol',
  'li',
  'h1',
  'h2',
  'h3',
  'h4',
  'blockquote',
  'a',
  'span',
  'div',
  'code',
  'pre',
  'hr',
]

/** The HTML with only the allowed tags and link attributes left. */
export function sanitizeRichText(html: string | null | undefined): string {
  return DOMPurify.sanitize(html ?? '', { ALLOWED_TAGS: RICH_TEXT_TAGS, ALLOWED_ATTR: ['href', 'rel', 'target'] })
}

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
