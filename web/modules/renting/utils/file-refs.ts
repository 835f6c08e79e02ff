import type { FileRef, StoredFile } from '../renting.types'

/** An entry of the upload widget: a fresh temporary upload, or a file the record already holds. */
export interface UploadEntry {
  uuid: string
  name: string
  progress: number
  status: 'uploading' | 'done' | 'error'
  error?: string
  preview_url?: string
  size?: number
  storedId?: number
}

const STORED_PREFIX = 'stored-'

/** The widget entries of stored files (previews come later, once fetched). */
export function entriesOfStored(files: StoredFile[]): UploadEntry[] {
  return files.map((f) => ({
    uuid: `${STORED_PREFIX}${f.id}`,
    name: f.name,
    progress: 100,
    status: 'done',
    size: f.size,
    storedId: f.id,
  }))
}

/** What a write sends: stored files by id, finished uploads by uuid; failed or running ones are left out. */
export function fileRefs(entries: UploadEntry[]): FileRef[] {
  return entries
    .filter((e) => e.status === 'done')
    .map((e) => (e.storedId !== undefined ? { id: e.storedId } : { uuid: e.uuid }))
}

/** True while a file is still on its way up (saving then would leave it out). */
export function uploading(entries: UploadEntry[]): boolean {
  return entries.some((e) => e.status === 'uploading')
}

export const PHOTO_ACCEPT = '.png,.jpg,.jpeg,.gif,.webp'
export const DOCUMENT_ACCEPT = '.pdf,.doc,.docx,.xls,.xlsx,.csv'
