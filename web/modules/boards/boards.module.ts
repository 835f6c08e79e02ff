import { can, defineModule } from '@/core/router/define-module'

export default defineModule({
  area: 'boards',
  routes: [
    {
      path: '/boards',
      name: 'boards-page',
      page: () => import('./pages/BoardsPage.vue'),
      meta: { permission: can('boards'), hideFooter: true, pageTitle: 'boards.title' },
    },
    {
      path: '/boards/:boardId/:ticketKey?',
      name: 'board-page',
      page: () => import('./pages/BoardPage.vue'),
      meta: {
        permission: can('boards'),
        hideFooter: true,
        contentWidthFluid: true,
        pageTitle: 'boards.board.page-title',
      },
    },
    {
      path: '/ticket/:ticketKey',
      name: 'ticket-redirect-page',
      page: () => import('./pages/TicketRedirectPage.vue'),
      meta: { permission: can('boards'), pageTitle: 'boards.redirect.page-title' },
    },
  ],
  menu: [
    {
      group: 'production',
      order: 60,
      heading: 'common.menu.boards',
      icon: 'bi bi-columns-gap',
      route: '/boards',
      permission: can('boards'),
      activePaths: ['/ticket'],
    },
  ],
  mobileNav: [
    {
      key: 'boards',
      order: 40,
      label: 'menu.mobile-nav.slot.boards',
      icon: 'bi bi-kanban',
      route: '/boards',
      permission: can('boards'),
      onlyInCompanyMode: true,
      activePaths: ['/ticket'],
    },
  ],
  shortcuts: {
    board: { label: 'common.shortcuts.label.board', icon: 'bi bi-kanban', route: '/boards', permission: can('boards') },
  },
})
