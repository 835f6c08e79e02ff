export type Priority = 'low' | 'medium' | 'high' | 'urgent'

export interface Board {
  id: number
  title: string
  slug: string
  description: string
  color: string
  updated_at: string
  is_favorite?: boolean
  cards_count: number
  sections_count: number
  active_sections_count: number
  assignees_count: number
  flagged_cards_count: number
}

export interface BoardList {
  recent: Board[]
  favorites: Board[]
  all: Board[]
  summary: { boards: number; cards: number; flagged: number; people: number }
}

export interface NamedRef {
  id: number
  name: string
}

export interface TicketSummary {
  id: number
  key: string
  board_id?: number
  board_section_id: number
  order: number
  title: string
  label: string | null
  priority: Priority | null
  color: string | null
  due_date: string | null
  is_overdue: boolean
  is_flagged: boolean
  has_description: boolean
  assignees_list: NamedRef[]
  customers_list: NamedRef[]
  comments_count: number
  checklists_count: number
  images_count: number
  attachments_count: number
}

export interface BoardSection {
  id: number
  title: string
  color: string | null
  cards: TicketSummary[]
}

export interface BoardWithSections extends Board {
  sections: BoardSection[]
}

export interface ChecklistItem {
  id: number
  title: string
  is_completed: boolean
}

export interface Checklist {
  id: number
  title: string
  items: ChecklistItem[]
}

export interface TicketFile {
  id: number
  file_name: string
  size: number
  collection?: 'images' | 'attachments'
  url: string
  thumb_url: string | null
}

export interface TicketComment {
  id: number
  body: string
  user: NamedRef | null
  created_at: string
  updated_at?: string
  media: TicketFile[]
}

export interface Ticket extends TicketSummary {
  description: string | null
  assignees: NamedRef[]
  customers: NamedRef[]
  comments: TicketComment[]
  checklists: Checklist[]
  images: TicketFile[]
  attachments: TicketFile[]
}

export interface TicketLogEntry {
  id: number
  action: string
  properties: Record<string, unknown>
  created_at: string
  user: NamedRef | null
}

export interface BoardBody {
  title: string
  slug: string
  description: string
  color: string
}

export type TicketChange = Partial<
  Pick<Ticket, 'title' | 'description' | 'label' | 'priority' | 'due_date' | 'color' | 'is_flagged'>
>

export interface CardLiveEvent {
  action: string
  card_id: number
  card: TicketSummary | null
}

export interface Member {
  id: number
  first_name: string
  last_name: string
}
