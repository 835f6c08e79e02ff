// Export of price list items to an XLSX workbook (exceljs, loaded on first use).
import { downloadBlob } from '@/core/api'
import type { PriceListItem } from '../pricing.types'

export const EXPORT_COLUMNS = [
  'catalog_number',
  'name',
  'variant',
  'unit',
  'unit_price',
  'price_with_processing',
  'discount_percent',
  'quantity_available',
  'effective_price',
] as const

export async function exportItemsToXlsx(fileName: string, headings: string[], items: PriceListItem[]): Promise<void> {
  const { default: ExcelJS } = await import('exceljs')
  const workbook = new ExcelJS.Workbook()
  const sheet = workbook.addWorksheet('Price list')
  sheet.addRow(headings).font = { bold: true }
  for (const item of items) sheet.addRow(EXPORT_COLUMNS.map((c) => item[c] ?? null))
  sheet.columns.forEach((col, i) => {
    col.width = i === 1 ? 40 : 16
    if (i >= 4) col.numFmt = '0.00##'
  })
  const buffer = await workbook.xlsx.writeBuffer()
  downloadBlob(
    new Blob([buffer], { type: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' }),
    fileName,
  )
}

/** A file name from the list name: letters, digits and dashes only. */
export function exportFileName(listName: string, versionNumber: number): string {
  const base = listName
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/[^A-Za-z0-9]+/g, '-')
    .replace(/^-|-$/g, '')
  return `${base || 'price-list'}-v${versionNumber}.xlsx`
}
