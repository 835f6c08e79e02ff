import type { Priority } from '../boards.types'

export const PRIORITIES: Priority[] = ['low', 'medium', 'high', 'urgent']

export const PRIORITY_COLORS: Record<Priority, string> = {
  low: '#a0aec0',
  medium: '#4299e1',
  high: '#ed8936',
  urgent: '#f56565',
}
export const NO_PRIORITY_COLOR = '#a1a5b7'

export const CARD_PALETTE = ['#f56565', '#ed8936', '#ecc94b', '#48bb78', '#4299e1', '#667eea', '#9f7aea', '#ed64a6']

export const SECTION_PALETTE = [
  '1b84ff',
  '17c653',
  'f6c000',
  'f1416c',
  '7239ea',
  'fd7e14',
  '20c997',
  '6c757d',
  'dcdcdc',
  '212529',
]
