// The text file a user keeps with their emergency codes.

export const EMERGENCY_CODES_FILE_NAME = 'kody-awaryjne-kelvane.txt'
export const EMERGENCY_CODES_FILE_TITLE = 'Kody awaryjne Kelvane'
export const EMERGENCY_CODES_FILE_NOTE = 'Każdego kodu można użyć raz, zamiast kodu wysyłanego mailem.'

export function buildEmergencyCodesText(codes: readonly string[]): string {
  return [EMERGENCY_CODES_FILE_TITLE, EMERGENCY_CODES_FILE_NOTE, '', ...codes].join('\n') + '\n'
}

export function buildEmergencyCodesBlob(codes: readonly string[]): Blob {
  return new Blob([buildEmergencyCodesText(codes)], { type: 'text/plain;charset=utf-8' })
}

/** What "Copy all" puts on the clipboard. */
export function joinCodesForClipboard(codes: readonly string[]): string {
  return codes.join('\n')
}
