// Parses a CSV or XLSX price list off the main thread and reports progress, so a
// 20,000-row file never freezes the page. Answers the cells as text.
import Papa from 'papaparse'
import ExcelJS from 'exceljs'

export type ImportWorkerRequest = { name: string; buffer: ArrayBuffer }
export type ImportWorkerMessage =
  { type: 'progress'; fraction: number } | { type: 'done'; rows: string[][] } | { type: 'error'; message: string }

const post = (m: ImportWorkerMessage) => (self as unknown as Worker).postMessage(m)

function decodeText(buffer: ArrayBuffer): string {
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(buffer).replace(/^\uFEFF/, '')
  } catch {
    // Polish spreadsheet exports are often Windows-1250.
    return new TextDecoder('windows-1250').decode(buffer)
  }
}

function parseCsv(buffer: ArrayBuffer): string[][] {
  const text = decodeText(buffer)
  const rows: string[][] = []
  let last = 0
  Papa.parse<string[]>(text, {
    skipEmptyLines: 'greedy',
    step: (result) => {
      rows.push(result.data.map((c) => String(c ?? '')))
      const cursor = result.meta.cursor
      if (cursor - last > 65536) {
        last = cursor
        post({ type: 'progress', fraction: cursor / Math.max(1, text.length) })
      }
    },
  })
  return rows
}

function cellText(value: ExcelJS.CellValue): string {
  if (value === null || value === undefined) return ''
  if (typeof value === 'number') return String(value)
  if (typeof value === 'string' || typeof value === 'boolean') return String(value)
  if (value instanceof Date) return value.toISOString().slice(0, 10)
  if (typeof value === 'object') {
    if ('result' in value && value.result !== undefined) return cellText(value.result as ExcelJS.CellValue)
    if ('richText' in value) return value.richText.map((r) => r.text).join('')
    if ('text' in value) return String(value.text)
  }
  return ''
}

async function parseXlsx(buffer: ArrayBuffer): Promise<string[][]> {
  const workbook = new ExcelJS.Workbook()
  post({ type: 'progress', fraction: 0.05 })
  await workbook.xlsx.load(buffer)
  const sheet = workbook.worksheets.find((s) => s.state !== 'hidden' && s.actualRowCount > 0)
  if (!sheet) return []
  const rows: string[][] = []
  const total = Math.max(1, sheet.rowCount)
  sheet.eachRow({ includeEmpty: false }, (row, n) => {
    const cells: string[] = []
    row.eachCell({ includeEmpty: true }, (cell, col) => {
      cells[col - 1] = cellText(cell.value)
    })
    rows.push(Array.from(cells, (c) => c ?? ''))
    if (n % 1000 === 0) post({ type: 'progress', fraction: 0.5 + (0.5 * n) / total })
  })
  return rows
}

self.onmessage = async (event: MessageEvent<ImportWorkerRequest>) => {
  const { name, buffer } = event.data
  try {
    const ext = name.slice(name.lastIndexOf('.') + 1).toLowerCase()
    const rows = ext === 'csv' || ext === 'txt' ? parseCsv(buffer) : await parseXlsx(buffer)
    post({ type: 'progress', fraction: 1 })
    post({ type: 'done', rows })
  } catch (err) {
    post({ type: 'error', message: err instanceof Error ? err.message : String(err) })
  }
}
