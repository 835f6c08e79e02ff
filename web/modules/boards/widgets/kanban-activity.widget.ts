import { defineAsyncComponent } from 'vue'
import { defineDashboardWidget } from '@/modules/dashboard/widget-registry'

// Beside the quotes widget, after the upcoming events.
export default defineDashboardWidget({
  key: 'kanban_activity',
  order: 110,
  width: 'half',
  component: defineAsyncComponent(() => import('./KanbanActivityWidget.vue')),
})
