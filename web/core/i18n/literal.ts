/**
 * Marks a text shown exactly as written rather than looked up in the catalogs:
 * the Polish texts of older screens and names. Everything else is a message key;
 * the template lint rule reports unmarked literal text.
 */
export function literal(text: string): string {
  return text
}
