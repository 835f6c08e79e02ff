export type LabelStatus = 'active' | 'revoked' | 'expired'
export type LabelFormat = 'qr_code' | 'barcode_128' | 'barcode_ean13' | 'datamatrix'
export type LabelableType =
  'inventory_item' | 'maintenance_asset' | 'renting_equipment' | 'consumable_part' | 'order' | 'item_assignment'
export type PrinterType = 'thermal' | 'laser' | 'inkjet'
export type FormatUnit = 'mm' | 'cm' | 'in'

export interface PrintFormat {
  id: number
  name: string
  printer_type: PrinterType
  label_width: number
  label_height: number
  unit: FormatUnit
  dpi: number
  margin_top: number
  margin_right: number
  margin_bottom: number
  margin_left: number
  is_default: boolean
  labels_count?: number
}

export interface LabelableData {
  name: string
  identifier: string | null
  location: string | null
  status_label: string | null
  additional_info: Record<string, string | number | null>
}

export interface Label {
  id: number
  code: string
  status: LabelStatus
  label_format: LabelFormat
  title: string | null
  description: string | null
  printer_setting_id: number | null
  printer_setting: Pick<
    PrintFormat,
    'id' | 'name' | 'label_width' | 'label_height' | 'unit' | 'printer_type' | 'dpi'
  > | null
  expires_at: string | null
  labelable_type: LabelableType
  labelable_type_label: string
  labelable_id: number
  labelable_name: string
  labelable_data: LabelableData
  generated_at: string | null
  generated_file_url: string | null
  preview_url: string | null
  scan_count: number
  last_scanned_at: string | null
  scan_history?: { id: number; scanned_at: string; scanned_by: { name: string }; ip: string | null }[]
  created_at: string
  created_by: { name: string }
}

export interface ScanResult {
  label: Label
  entity: LabelableData & {
    type_label?: string
    item?: { id: number; name: string }
    order?: { order_number: string }
    assignments: unknown[]
    reservations: unknown[]
  }
}

export interface LabelStatistics {
  total_labels: number
  active_labels: number
  total_scans: number
  expired_labels: number
  revoked_labels: number
  scans_today: number
}

export interface LabelBody {
  labelable_type?: LabelableType
  labelable_id?: number
  label_format?: LabelFormat
  title?: string | null
  description?: string | null
  printer_setting_id?: number | null
  expires_at?: string | null
}

export interface Labelable {
  labelable_id: number
  labelable_type: LabelableType
  labelable_type_label: string
  name: string
  sku: string | null
}
