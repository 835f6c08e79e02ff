import { can, defineModule } from '@/core/router/define-module'

export default defineModule({
  area: 'renting',
  routes: [
    {
      path: '/rentals',
      name: 'rentals-page',
      page: () => import('./pages/RentingRentalsPage.vue'),
      meta: { permission: can('renting'), pageTitle: 'renting.rentals.title' },
    },
    {
      path: '/rentals/reservation/:rentalId',
      name: 'view-renting-rental-page',
      page: () => import('./pages/ViewRentalPage.vue'),
      meta: { permission: can('renting'), pageTitle: 'renting.rental.title' },
    },
    {
      path: '/rentals/calendar',
      name: 'calendar-page',
      page: () => import('./pages/RentingCalendarPage.vue'),
      meta: { permission: can('renting'), pageTitle: 'renting.calendar.page-title' },
    },
    {
      path: '/rentals/equipment',
      name: 'renting-equipment-page',
      page: () => import('./pages/RentingEquipmentPage.vue'),
      meta: { permission: can('renting'), pageTitle: 'renting.equipment.title' },
    },
    {
      path: '/rentals/equipment/add',
      name: 'add-renting-equipment-page',
      page: () => import('./pages/AddEditEquipmentPage.vue'),
      meta: { permission: can('renting', 'create'), pageTitle: 'renting.equipment-form.add-title' },
    },
    {
      path: '/rentals/equipment/:equipmentId',
      name: 'view-renting-equipment-page',
      page: () => import('./pages/ViewRentingEquipmentPage.vue'),
      meta: { permission: can('renting'), pageTitle: 'renting.machine.title' },
    },
    {
      path: '/rentals/equipment/:equipmentId/edit',
      name: 'edit-renting-equipment-page',
      page: () => import('./pages/AddEditEquipmentPage.vue'),
      meta: { permission: can('renting', 'edit'), pageTitle: 'renting.equipment-form.edit-title' },
    },
    {
      path: '/rentals/my-machines',
      name: 'renting-my-machines-page',
      page: () => import('./pages/MyMachinesPage.vue'),
      meta: { permission: can('renting'), pageTitle: 'renting.my-machines.page-title' },
    },
    {
      path: '/rentals/offers',
      name: 'rental-offers-page',
      page: () => import('./pages/RentalOffersPage.vue'),
      meta: { permission: can('renting'), pageTitle: 'renting.offers.title' },
    },
    {
      path: '/rentals/offers/create',
      name: 'rental-offer-create-page',
      page: () => import('./pages/AddEditRentalOfferPage.vue'),
      meta: { permission: can('renting', 'create'), pageTitle: 'renting.offer-form.create-title' },
    },
    {
      path: '/rentals/offers/:equipmentId/edit',
      name: 'rental-offer-edit-page',
      page: () => import('./pages/AddEditRentalOfferPage.vue'),
      meta: { permission: can('renting', 'edit'), pageTitle: 'renting.offer-form.edit-title' },
    },
    {
      path: '/rentals/internal-usages',
      name: 'renting-internal-usages-page',
      page: () => import('./pages/InternalUsagesPage.vue'),
      meta: { permission: can('renting'), pageTitle: 'renting.usages.title' },
    },
  ],
  menu: [
    {
      group: 'rental',
      order: 10,
      heading: 'common.menu.rental-offers',
      icon: 'bi bi-megaphone',
      route: '/rentals/offers',
      permission: can('renting'),
    },
    {
      group: 'rental',
      order: 20,
      heading: 'common.menu.rental-reservations',
      icon: 'bi bi-journal-check',
      route: '/rentals',
      permission: can('renting'),
    },
    {
      group: 'rental',
      order: 30,
      heading: 'common.menu.rental-calendar',
      icon: 'bi bi-calendar3',
      route: '/rentals/calendar',
      permission: can('renting'),
    },
  ],
})
