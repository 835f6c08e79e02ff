import { describe, expect, it } from 'vitest'
import { textOn } from './colour'
import { entriesOfStored, fileRefs, uploading, type UploadEntry } from './file-refs'

const stored = [
  { id: 7, name: 'front.png', size: 1200, content_type: 'image/png', url: 'companies/renting/equipment/1/files/7' },
  { id: 9, name: 'bok.png', size: 900, content_type: 'image/png', url: 'companies/renting/equipment/1/files/9' },
]

describe('upload widget values of machine files', () => {
  it('sends stored files by id and finished uploads by uuid, in the widget order, leaving failed ones out', () => {
    const entries: UploadEntry[] = [
      { uuid: 'a1b2', name: 'nowe.jpg', progress: 100, status: 'done' },
      ...entriesOfStored(stored).reverse(),
      { uuid: 'bad', name: 'zly.png', progress: 0, status: 'error', error: 'x' },
    ]
    expect(fileRefs(entries)).toEqual([{ uuid: 'a1b2' }, { id: 9 }, { id: 7 }])
  })

  it('holds saving while a file is still uploading', () => {
    const entries = entriesOfStored(stored)
    expect(uploading(entries)).toBe(false)
    expect(uploading([...entries, { uuid: 'c', name: 'c.pdf', progress: 40, status: 'uploading' }])).toBe(true)
  })
})

describe('category badge text', () => {
  it.each([
    ['#eb8d00', '#1b1b28'],
    ['#1c7ed6', '#ffffff'],
    ['#ffffff', '#1b1b28'],
    ['#2f9e44', '#1b1b28'],
    ['#495057', '#ffffff'],
    ['not-a-colour', '#ffffff'],
  ])('on %s reads in %s', (bg, fg) => {
    expect(textOn(bg)).toBe(fg)
  })
})
