using System;
namespace Shop.Orders
{
    enum State { Open, Paid, Shipped }
    class Order
    {
        private int count;
        public int Count { get { return count; } }
        public void Add(int n)
        {
            count += n;
        }
        public void Clear()
        {
            count = 0;
        }
    }
}
