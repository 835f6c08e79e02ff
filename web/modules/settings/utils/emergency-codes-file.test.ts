import { describe, expect, it } from 'vitest'
import {
  buildEmergencyCodesBlob,
  buildEmergencyCodesText,
  EMERGENCY_CODES_FILE_NAME,
  joinCodesForClipboard,
} from './emergency-codes-file'

describe('emergency codes file', () => {
  const codes = ['A1B2-C3D4', 'E5F6-G7H8']

  it('has the title, the note, an empty line and one code per line', () => {
    expect(buildEmergencyCodesText(codes).split('\n')).toEqual([
      'Kody awaryjne Kelvane',
      'Każdego kodu można użyć raz, zamiast kodu wysyłanego mailem.',
      '',
      'A1B2-C3D4',
      'E5F6-G7H8',
      '',
    ])
    expect(EMERGENCY_CODES_FILE_NAME).toBe('kody-awaryjne-kelvane.txt')
  })

  it('writes UTF-8 so the Polish letters survive', () => {
    const blob = buildEmergencyCodesBlob(codes)
    expect(blob.type).toBe('text/plain;charset=utf-8')
    expect(blob.size).toBe(new TextEncoder().encode(buildEmergencyCodesText(codes)).length)
  })

  it('copies the codes joined by line breaks', () => {
    expect(joinCodesForClipboard(codes)).toBe('A1B2-C3D4\nE5F6-G7H8')
  })
})
