import { downloadBlob } from '@/core/api'
import { trans } from '@/core/i18n'
import { toast } from '@/core/toast'
import type { Label } from '../labels.types'
import { fetchLabelFile } from './file-url'

/** Saves the label's file as "{code}.pdf" (the id when there is no code). */
export async function downloadLabel(label: Pick<Label, 'id' | 'code' | 'generated_file_url'>): Promise<void> {
  if (!label.generated_file_url) return
  try {
    downloadBlob(await fetchLabelFile(label.generated_file_url), `${label.code || label.id}.pdf`)
  } catch {
    toast.error(trans('labels.list.download-error'), 4000)
  }
}
