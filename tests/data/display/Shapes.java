package demo;

public class Shapes {
    private int count;
    static final int LIMIT = 10;

    public int area(int w, int h) {
        int result = w * h;
        count = count + 1;
        return result;
    }

    void grow(Shapes other) {
        other.count = area(LIMIT, 2);
        this.count = 0;
    }
}
