// Placeholder until the menu and header tools land; replaced by their own module.
import { defineComponent, h } from 'vue'

export const AppSidebar = defineComponent({
  name: 'AppSidebar',
  render: () => h('nav', { class: 'app-sidebar-menu', 'aria-label': 'menu' }),
})

export const AppHeaderTools = defineComponent({
  name: 'AppHeaderTools',
  render: () => h('div', { class: 'app-header-tools d-flex align-items-center gap-2' }),
})
